#!/usr/bin/env python3
"""The man page and the bash completion against --help: every command and
option --help names is in the man page under its command and is completed
after its command, with the values it takes; the man page has no troff
mistakes (groff -ww).

Usage: manual_test.py TOOL MAN_PAGE COMPLETION [GENERATOR]

With GENERATOR (the build's listings_manual), the built files must also be
what it writes now: a stale page or completion is a failure.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def output(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False, **kwargs)


def help_options(tool, command):
    """The long options (name, takes a value) --help lists for a command."""
    text = output([tool, command, "--help"]).stdout.decode()
    found = re.findall(r"^  (?:-\w, |    )--([\w-]+)(\[?[= ])?", text, re.M)
    return [(name, bool(value)) for name, value in found]


def commands_of(tool):
    text = output([tool, "--help"]).stdout.decode()
    block = text.split("Commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in block.splitlines()]


def man_sections(page):
    """The man page's text of each command's section, unformatted."""
    sections = {}
    for part in page.split("\n.SS ")[1:]:
        name = part.split()[0].strip('"')
        sections[name] = part.split("\n.SH ", 1)[0]
    sections[""] = page.split("\n.SH OPTIONS", 1)[1].split("\n.SH ", 1)[0]
    return sections


def complete(completion, words, cword=None):
    """What the completion offers for `words`, the last one being typed."""
    cword = len(words) - 1 if cword is None else cword
    quoted = " ".join("'%s'" % w.replace("'", "'\\''") for w in words)
    script = ('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; _listings; '
              'printf "%%s\\n" "${COMPREPLY[@]}"' % (completion, quoted, cword))
    done = output(["bash", "--norc", "-c", script])
    expect(done.returncode == 0 and not done.stderr,
           "completion of %r: %d %r" % (words, done.returncode, done.stderr))
    return [line for line in done.stdout.decode().splitlines() if line]


def test_man(tool, man_page):
    with open(man_page, encoding="utf-8") as f:
        page = f.read()
    sections = man_sections(page)
    for command in commands_of(tool):
        expect(command in sections, "man page: no section for %s" % command)
        for name, _ in help_options(tool, command):
            common = "\\-\\-%s\\fR" % name.replace("-", "\\-") in sections[""]
            expect(common or "\\-\\-%s\\fR" % name.replace("-", "\\-") in sections.get(command, ""),
                   "man page: %s --%s is missing" % (command, name))
    if shutil.which("groff"):
        done = output(["groff", "-man", "-ww", "-z", "-Tutf8", man_page],
                      env=dict(os.environ, LC_ALL="C.UTF-8"))
        expect(done.returncode == 0 and not done.stderr,
               "groff -ww: %r" % done.stderr.decode(errors="replace"))
        rendered = output(["groff", "-man", "-Tutf8", "-P", "-cbou", man_page]).stdout.decode()
        for status in ("0", "1", "2"):
            expect(re.search(r"^\s+%s\s+if " % status, rendered, re.M),
                   "man page: exit status %s" % status)


def test_completion(tool, completion):
    commands = commands_of(tool)
    expect(complete(completion, ["listings", ""]) == commands,
           "commands: %r" % complete(completion, ["listings", ""]))
    expect(complete(completion, ["listings", "sh"]) == ["show"], "a command's start")
    expect(complete(completion, ["listings", "help", ""]) == commands, "help COMMAND")
    for command in commands:
        offered = complete(completion, ["listings", command, "--"])
        for name, value in help_options(tool, command):
            expect("--" + name in offered or "--%s=" % name in offered,
                   "%s --%s is not completed: %r" % (command, name, offered))
    cases = [
        (["listings", "check", "--format", ""], ["text", "jsonl", "sarif"]),
        (["listings", "check", "--format", "s"], ["sarif"]),
        (["listings", "show", "--format", ""], ["tsv", "jsonl", "xmltv", "html"]),
        (["listings", "fix", "--format", ""], ["text", "jsonl"]),
        (["listings", "--format", "xmltv", "show", "--duration-unit", ""], ["minutes", "seconds"]),
        (["listings", "show", "--desc-column", "n"], ["none"]),
        (["listings", "fix", "--date-order", ""], ["dmy", "mdy", "ymd"]),
        (["listings", "fix", "--line-ends", ""], ["keep", "crlf", "lf"]),
        # --name=VALUE, with '=' a word of its own (bash's default) or not
        (["listings", "check", "--color", "=", ""], ["auto", "always", "never"]),
        (["listings", "check", "--color", "=", "al"], ["always"]),
        (["listings", "show", "--format=j"], ["--format=jsonl"]),
        # an optional value comes only after '=': "--color X" is a file
        (["listings", "check", "--color", "zz-no-such-file"], []),
        # a value that is no command
        (["listings", "--channel-column", "4", ""], commands),
        (["listings", "--sheet", "Week", ""], commands),
        (["listings", "show", "--max-gap", ""], []),
        (["listings", "check", "--stri"], ["--strict"]),
    ]
    for words, wanted in cases:
        got = complete(completion, words)
        expect(got == wanted, "completion of %r: %r, not %r" % (words, got, wanted))
    # File names: operands and -o.
    scratch = tempfile.mkdtemp(prefix="listings-completion-")
    try:
        open(os.path.join(scratch, "week.tsv"), "w").close()
        typed = os.path.join(scratch, "we")
        for words in (["listings", "check", typed], ["listings", "fix", "-o", typed]):
            got = complete(completion, words)
            expect(got == [typed + "ek.tsv"], "file names after %r: %r" % (words[:-1], got))
    finally:
        shutil.rmtree(scratch)
    if os.path.isfile("/usr/share/zoneinfo/Europe/London"):
        got = complete(completion, ["listings", "show", "--timezone", "Europe/Lon"])
        expect(got == ["Europe/London"], "time zones: %r" % got)


def test_generator(generator, man_page, completion):
    for flag, built in (("--man", man_page), ("--bash-completion", completion)):
        done = output([generator, flag])
        expect(done.returncode == 0 and not done.stderr,
               "%s %s: %d %r" % (generator, flag, done.returncode, done.stderr))
        with open(built, "rb") as f:
            expect(f.read() == done.stdout, "%s is not what %s writes" % (built, flag))
    done = output([generator])
    expect(done.returncode == 2 and done.stderr, "no option: %d %r" % (done.returncode, done.stderr))


def main():
    tool, man_page, completion = sys.argv[1:4]
    if len(sys.argv) > 4:
        test_generator(sys.argv[4], man_page, completion)
    test_man(tool, man_page)
    test_completion(tool, completion)
    for failure in failures:
        print(failure)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("the man page and the completion hold every command and option of --help")


if __name__ == "__main__":
    main()
