// The page's worker: runs the tool's commands (createListings, the
// WebAssembly build of tools/web/web_main.cpp in WASM_BASE64, above this text) on the chosen
// file in its in-memory file system, so that the page stays responsive.
// Each command line is the one a preparer would type; what it writes is sent
// back to the page byte for byte.
'use strict';

const IN = '/work/in';
const OUT = '/work/out';
const RUN = '/work/run';
let ready = null;  // the module, once loaded; a new one after a failure
let current = null;  // the name of the file in IN
let currentOptions = {};  // the options it was opened with
let request = 0;  // the page's number of the request being run, in every answer

// Answers the page, naming the request the answer belongs to.
function post(message, transfer) {
  message.request = request;
  postMessage(message, transfer || []);
}

function wasmBytes() {
  const text = atob(WASM_BASE64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function load() {
  if (!ready) {
    ready = createListings({
      wasmBinary: wasmBytes(),
      print: () => {},
      printErr: () => {},
      onProgress: (position, maximum) => {
        post({type: 'progress', fraction: maximum > 0 ? position / maximum : 1});
      },
    }).then((M) => {
      for (const dir of ['/work', IN, OUT, RUN]) M.FS.mkdir(dir);
      M.FS.chdir(IN);
      return M;
    });
  }
  return ready;
}

function removeIfThere(M, path) {
  try {
    M.FS.unlink(path);
  } catch (e) {
    // not there
  }
}

// Runs one command line; returns its exit status and what it wrote.
function run(M, args) {
  const outPath = RUN + '/stdout';
  const errPath = RUN + '/stderr';
  const strings = args.concat([outPath, errPath]).map((text) => {
    const size = M.lengthBytesUTF8(text) + 1;
    const at = M._malloc(size);
    M.stringToUTF8(text, at, size);
    return at;
  });
  const argv = M._malloc(4 * args.length);
  for (let i = 0; i < args.length; ++i) M.HEAPU32[(argv >> 2) + i] = strings[i];
  let status;
  try {
    status = M._listings_web_run(args.length, argv, strings[args.length], strings[args.length + 1]);
  } finally {
    strings.forEach((at) => M._free(at));
    M._free(argv);
  }
  const result = {
    status: status,
    stdout: M.FS.readFile(outPath),
    stderr: M.FS.readFile(errPath, {encoding: 'utf8'}),
  };
  removeIfThere(M, outPath);
  removeIfThere(M, errPath);
  return result;
}

function fixArguments(options) {
  const args = ['fix', '-o', OUT + '/result'];
  if (options.toCp1252) args.push('--to-cp1252');
  if (options.from) args.push('--from', options.from);
  args.push('--date-order', options.dateOrder, '--line-ends', options.lineEnds);
  return args.concat(sheetArgs(options), ['--', current]);
}

// A workbook's sheet, where the page names one.
function sheetArgs(options) {
  return options.sheet ? ['--sheet', options.sheet] : [];
}

function stage(name, index, count) {
  post({type: 'stage', name: name, index: index, count: count});
}

function fix(M, options, index, count) {
  stage('fix', index, count);
  removeIfThere(M, OUT + '/result');
  const args = fixArguments(options);
  const done = run(M, args);
  let bytes = null;
  try {
    bytes = M.FS.readFile(OUT + '/result');
  } catch (e) {
    // fix wrote nothing, and says why
  }
  removeIfThere(M, OUT + '/result');
  // With -o, fix reports on standard output; why it failed goes to standard error.
  const report = new TextDecoder().decode(done.stdout) + done.stderr;
  post({type: 'fix', status: done.status, report: report, bytes: bytes, args: args},
              bytes ? [bytes.buffer] : []);
}

function week(M, index, count) {
  stage('show', index, count);
  const args = ['show', '--format', 'html'].concat(sheetArgs(currentOptions), ['--', current]);
  const done = run(M, args);
  post({type: 'week', status: done.status, html: new TextDecoder().decode(done.stdout),
               stderr: done.stderr, args: args});
}

async function open(message) {
  const M = await load();
  if (current !== null) removeIfThere(M, IN + '/' + current);
  current = null;
  const bytes = new Uint8Array(await message.file.arrayBuffer());
  M.FS.writeFile(IN + '/' + message.name, bytes);
  current = message.name;
  const count = message.week ? 4 : 3;
  stage('check', 1, count);
  currentOptions = message.options;
  const sheet = sheetArgs(currentOptions);
  const jsonlArgs = ['check', '--format', 'jsonl'].concat(sheet, ['--', current]);
  const jsonl = run(M, jsonlArgs);
  post({type: 'check', status: jsonl.status, jsonl: new TextDecoder().decode(jsonl.stdout),
               stderr: jsonl.stderr, args: jsonlArgs});
  stage('report', 2, count);
  const textArgs = ['check'].concat(sheet, ['--', current]);
  const text = run(M, textArgs);
  post({type: 'report', status: text.status, bytes: text.stdout, stderr: text.stderr,
               args: textArgs}, [text.stdout.buffer]);
  fix(M, message.options, 3, count);
  if (message.week) week(M, 4, count);
}

async function handle(message) {
  request = message.request;
  try {
    if (message.type === 'open') {
      await open(message);
    } else if (current === null) {
      throw new Error('no file is open');
    } else if (message.type === 'fix') {
      fix(await load(), message.options, 1, 1);
    } else if (message.type === 'week') {
      week(await load(), 1, 1);
    }
    post({type: 'done'});
  } catch (e) {
    // The module stops at a failure it cannot recover from (out of
    // memory): the next file gets a new one.
    ready = null;
    current = null;
    post({type: 'failed', message: String(e && e.message ? e.message : e)});
  }
}

let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => handle(event.data));
};
