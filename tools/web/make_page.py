#!/usr/bin/env python3
"""Writes listings.html: the page template with its style, its script and the
worker (emscripten's JavaScript, the WebAssembly in base64, then worker.js)
put in, and a Content-Security-Policy that lets the page run only its own two
scripts and the worker, and fetch nothing.

Usage: make_page.py TEMPLATE STYLE SCRIPT GLUE WASM WORKER VERSION OUTPUT
"""
import base64
import hashlib
import sys


def main():
    template, style, script, glue, wasm, worker, version, output = sys.argv[1:]
    read = lambda path: open(path, encoding="utf-8").read()
    with open(wasm, "rb") as binary:
        wasm_base64 = base64.b64encode(binary.read()).decode("ascii")
    # The worker hands the module its bytes (wasmBinary): nothing is fetched.
    worker_source = "%s\nconst WASM_BASE64 = '%s';\n%s" % (read(glue), wasm_base64, read(worker))
    page_script = read(script)
    for name, text in (("the worker", worker_source), ("the script", page_script)):
        # Either would end its <script> element early.
        if "</script" in text.lower():
            sys.exit("make_page.py: %s holds '</script'" % name)
    page_script = "\n" + page_script + "\n"
    digest = base64.b64encode(hashlib.sha256(page_script.encode("utf-8")).digest()).decode()
    # Nothing but the page's own script runs ('wasm-unsafe-eval': the worker
    # compiles its WebAssembly); the worker comes from the page's own text (a
    # blob: URL); styles are the page's and the week's own; no request at all.
    csp = ("default-src 'none'; script-src 'sha256-%s' 'wasm-unsafe-eval'; worker-src blob:; "
           "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'" % digest)
    page = read(template)
    for key, value in (("@CSP@", csp), ("@VERSION@", version), ("@STYLE@", read(style).rstrip()),
                       ("@WORKER@", worker_source.rstrip())):
        page = page.replace(key, value)
    page = page.replace("<script>\n@SCRIPT@\n</script>", "<script>" + page_script + "</script>")
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(page)


if __name__ == "__main__":
    main()
