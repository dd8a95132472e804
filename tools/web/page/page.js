// The page: a file chosen or dropped goes to the worker (worker.js), which
// runs `listings check --format jsonl`, `listings check`, `listings fix` and
// `listings show --format html` on it; this script shows what they wrote and
// offers their bytes as downloads, unchanged.
'use strict';
(function () {
  const TABLE_ROWS = 1000;  // more would make the page slow; the report has all
  const WEEK_BYTES = 4 << 20;  // larger files draw the week on request
  const $ = (id) => document.getElementById(id);
  const worker = new Worker(URL.createObjectURL(
      new Blob([$('worker-source').textContent], {type: 'text/javascript'})));
  const state = {name: null, base: null, report: null, jsonl: null, fixed: null, busy: false,
                 refix: false, commands: {}, request: 0, file: null};
  const stages = {check: 'Checking', report: 'Writing the report of', fix: 'Fixing',
                  show: 'Drawing the week of'};

  function setStatus(text, trouble) {
    const status = $('status');
    status.textContent = text;
    status.classList.toggle('trouble', !!trouble);
  }

  function options() {
    return {dateOrder: $('date-order').value, lineEnds: $('line-ends').value,
            from: $('from').value, toCp1252: $('to-cp1252').checked,
            sheet: $('sheet').value.trim()};
  }

  // What a row's "fix" says, in the words of the page's controls.
  const OPTION_WORDS = {
    '--date-order mdy': 'dates written month/day/year',
    '--date-order ymd': 'dates written year/month/day',
    '--to-cp1252': 'UTF-8 text written in Windows-1252',
    '--from csv': 'fields separated by commas',
    '--from tsv': 'fields separated by TABs',
  };
  function fixText(fix) {
    if (!fix) return 'nothing: change it in the spreadsheet';
    let text = typeof fix.replacement === 'string' ? 'writes ' + fix.replacement : 'repairs it';
    if (fix.options) {
      const words = fix.options.split(/ (?=--)/).map((o) => OPTION_WORDS[o] || o);
      text += ' (with ' + words.join(', ') + ')';
    }
    return text;
  }

  function cell(row, text, className) {
    const td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
  }

  // The command lines the worker ran, for a preparer who has the tool.
  function quote(arg) {
    return /^[\w.\/=:@%+,-]+$/.test(arg) ? arg : "'" + arg.replace(/'/g, "'\\''") + "'";
  }
  function showCommand(kind, args) {
    state.commands[kind] = args;
    const list = $('commands');
    list.textContent = '';
    for (const key of ['check', 'report', 'fix', 'week']) {
      const run = state.commands[key];
      if (!run) continue;
      const item = document.createElement('li');
      const code = document.createElement('code');
      const shown = run.map((a) => (a === '/work/out/result' ? fixedName() : a));
      code.textContent = 'listings ' + shown.map(quote).join(' ');
      item.appendChild(code);
      item.dataset.kind = key;
      item.dataset.args = JSON.stringify(run);
      list.appendChild(item);
    }
  }

  function showCheck(message) {
    const body = $('diagnostics').tBodies[0];
    body.textContent = '';
    const rows = document.createDocumentFragment();
    let diagnostics = 0;
    let errors = 0;
    const text = message.jsonl;
    for (let at = 0; at < text.length;) {
      let end = text.indexOf('\n', at);
      if (end < 0) end = text.length;
      const line = text.slice(at, end);
      at = end + 1;
      // Past the table's rows, a diagnostic is only counted: a file may
      // have millions.
      if (diagnostics >= TABLE_ROWS && line.startsWith('{"type":"diagnostic"')) {
        ++diagnostics;
        continue;
      }
      if (!line) continue;
      const item = JSON.parse(line);
      if (item.type === 'summary') errors += item.errors;
      if (item.type !== 'diagnostic') continue;
      if (++diagnostics > TABLE_ROWS) continue;
      const row = document.createElement('tr');
      row.className = item.severity;
      row.dataset.line = item.line;
      row.dataset.code = item.code;
      // A workbook's row, and its cell, as check names them.
      const where = item.line > 0 ? String(item.line) : 'file';
      cell(row, item.cell ? where + ' (' + item.cell + ')' : where);
      cell(row, item.severity);
      cell(row, item.message, 'msg');
      cell(row, fixText(item.fix), 'fixes');
      rows.appendChild(row);
    }
    body.appendChild(rows);
    $('diagnostics').hidden = diagnostics === 0;
    $('more').hidden = diagnostics <= TABLE_ROWS;
    $('more').textContent = 'The table shows the first ' + TABLE_ROWS.toLocaleString('en') +
        ' of ' + diagnostics.toLocaleString('en') + ' diagnostics; the report has them all.';
    const verdict = $('verdict');
    if (message.status === 2) {
      verdict.textContent = 'The file could not be read: ' + message.stderr.trim();
      verdict.className = 'verdict errors';
    } else if (diagnostics === 0) {
      verdict.textContent = 'No problem found: the host reads every programme of this file as it stands.';
      verdict.className = 'verdict clean';
    } else if (errors > 0) {
      verdict.textContent = 'The host rejects some lines: see the errors below.';
      verdict.className = 'verdict errors';
    } else {
      verdict.textContent = 'The host reads every line, but not always as meant: see the warnings below.';
      verdict.className = 'verdict';
    }
    state.jsonl = new TextEncoder().encode(message.jsonl);
    $('check').hidden = false;
  }

  // The report's summary: its last lines that name the file without a line.
  function summaryLines(text, name) {
    const lines = text.split('\n');
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    const head = name + ': ';
    const kept = [];
    for (let i = lines.length - 1; i >= 0; --i) {
      const line = lines[i];
      if (!line.startsWith(head) || /^(error|warning|note): /.test(line.slice(head.length))) break;
      kept.unshift(line);
    }
    return kept.join('\n');
  }

  function showReport(message) {
    state.report = message.bytes;
    $('summary').textContent =
        summaryLines(new TextDecoder().decode(message.bytes), state.name) || message.stderr.trim();
  }

  function showFix(message) {
    state.fixed = message.bytes;
    const report = message.report.replace(/\n$/, '');
    $('fix-report').textContent = report;
    const last = report.split('\n').pop();
    if (message.bytes) {
      $('fix-summary').textContent = last;
    } else {
      $('fix-summary').textContent = 'fix wrote nothing: ' + last;
    }
    $('download-fix').disabled = !message.bytes;
  }

  function showWeek(message) {
    const frame = $('week');
    frame.onload = () => {
      const doc = frame.contentDocument;
      // The frame's borders take 2 px: no scroll bar for them.
      if (doc && doc.documentElement) {
        frame.style.height = doc.documentElement.scrollHeight + 4 + 'px';
      }
    };
    frame.srcdoc = message.html;
    frame.hidden = false;
    $('draw-week').hidden = true;
    $('week-note').textContent = message.html ? '' : 'show wrote no page: ' + message.stderr.trim();
    $('week-section').hidden = false;
  }

  function setBusy(busy) {
    state.busy = busy;
    for (const id of ['download-report', 'download-jsonl', 'download-fix', 'draw-week']) {
      $(id).disabled = busy || (id === 'download-fix' && !state.fixed);
    }
    $('progress').hidden = !busy;
  }

  // Each request to the worker has a number; answers to an earlier one (a
  // file chosen while another was read, an option changed meanwhile) are
  // dropped.
  function ask(message) {
    message.request = ++state.request;
    worker.postMessage(message);
  }

  worker.onmessage = (event) => {
    const m = event.data;
    if (m.request !== state.request) return;
    if (m.type === 'stage') {
      // Busy, how far not yet known: the tool reports a file's progress
      // only once it has taken half a second.
      $('progress').removeAttribute('value');
      setStatus(stages[m.name] + ' ' + state.name + '… (step ' + m.index + ' of ' + m.count + ')');
    } else if (m.type === 'progress') {
      $('progress').value = m.fraction;
    } else if (m.type === 'check') {
      showCommand('check', m.args);
      showCheck(m);
      performance.mark('listings-checked');
    } else if (m.type === 'report') {
      showCommand('report', m.args);
      showReport(m);
    } else if (m.type === 'fix') {
      showCommand('fix', m.args);
      showFix(m);
    } else if (m.type === 'week') {
      showCommand('week', m.args);
      showWeek(m);
    } else if (m.type === 'done') {
      performance.mark('listings-done');
      setBusy(false);
      if (state.refix) {
        state.refix = false;
        refix();
        return;
      }
      setStatus('Done: ' + state.name + ' is checked and fixed. Nothing left this computer.');
    } else if (m.type === 'failed') {
      setBusy(false);
      setStatus('The page could not finish ' + state.name + ': ' + m.message, true);
    }
  };
  worker.onerror = (event) => {
    setBusy(false);
    setStatus('The page stopped: ' + event.message, true);
  };

  function open(file) {
    if (!file) return;
    state.file = file;
    state.name = file.name;
    state.base = file.name.replace(/\.[^.]*$/, '') || file.name;
    state.report = state.jsonl = state.fixed = null;
    state.commands = {};
    for (const id of ['check', 'week-section']) $(id).hidden = true;
    $('fix-summary').textContent = '';
    $('fix-report').textContent = '';
    $('week').hidden = true;
    const week = file.size <= WEEK_BYTES;
    $('draw-week').hidden = week;
    $('week-note').textContent = week ? '' :
        'The file is large: its week is drawn only when asked for.';
    $('week-section').hidden = week;
    setBusy(true);
    setStatus('Reading ' + file.name + '…');
    // For the benchmark (bench/web_page_bench.py): from here to the table.
    performance.clearMarks();
    performance.mark('listings-opened');
    ask({type: 'open', file: file, name: file.name, options: options(), week: week});
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type: type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The fixed file keeps a text file's name; a workbook's or a CSV's gets .txt.
  function fixedName() {
    return /\.(tsv|txt)$/i.test(state.name) ? state.name : state.base + '.txt';
  }

  $('file').addEventListener('change', () => open($('file').files[0]));
  $('download-fix').addEventListener('click', () =>
    download(state.fixed, fixedName(), 'text/tab-separated-values'));
  $('download-report').addEventListener('click', () =>
    download(state.report, state.base + '-report.txt', 'text/plain'));
  $('download-jsonl').addEventListener('click', () =>
    download(state.jsonl, state.base + '-check.jsonl', 'application/jsonl'));
  $('draw-week').addEventListener('click', () => {
    setBusy(true);
    ask({type: 'week'});
  });
  // An option changed while the worker runs takes effect when it is done.
  function refix() {
    if (state.name === null) return;
    if (state.busy) {
      state.refix = true;
      return;
    }
    setBusy(true);
    ask({type: 'fix', options: options()});
  }
  for (const id of ['date-order', 'line-ends', 'from', 'to-cp1252']) {
    $(id).addEventListener('change', refix);
  }
  // Another sheet is another file to read: everything again.
  $('sheet').addEventListener('change', () => {
    if (state.file) open(state.file);
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer.files.length) open(event.dataTransfer.files[0]);
  });
})();
