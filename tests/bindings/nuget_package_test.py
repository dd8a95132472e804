"""The NuGet package the build makes: lists it, checks its entries, its
.nuspec and the machine of each native DLL, then runs the C# example host
with the package's Listings.Net.dll under Mono (no other copy of the
assembly beside it) and compares its output with the C host's.

Usage: nuget_package_test.py PACKAGE ID VERSION MONO PRINT_LISTINGS_EXE
                             LIBLISTINGS_SO C_HOST SAMPLE"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

package, package_id, version, mono, host, library, c_host, sample = sys.argv[1:]
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


with zipfile.ZipFile(package) as archive:
    names = archive.namelist()
    print("\n".join(names))
    assembly = "lib/netstandard2.0/Listings.Net.dll"
    machines = {"runtimes/win-x86/native/listings.dll": (0x14C, "i386"),
                "runtimes/win-x64/native/listings.dll": (0x8664, "x86-64")}
    expected = {package_id + ".nuspec", "[Content_Types].xml", "_rels/.rels", assembly} | set(machines)
    check(set(names) == expected, "entries %s, not %s" % (sorted(names), sorted(expected)))

    nuspec = ElementTree.fromstring(archive.read(package_id + ".nuspec"))
    space = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
    found = (nuspec.findtext("n:metadata/n:id", namespaces=space),
             nuspec.findtext("n:metadata/n:version", namespaces=space))
    check(found == (package_id, version), "the .nuspec says id and version %s" % (found,))

    for name, (machine, label) in machines.items():
        dll = archive.read(name)
        at = struct.unpack_from("<I", dll, 0x3C)[0]
        signature, found_machine = struct.unpack_from("<4sH", dll, at)
        check(signature == b"PE\0\0" and found_machine == machine,
              "%s is not a %s PE file (machine 0x%X)" % (name, label, found_machine))
        for function in (b"ListingsOpenFileA", b"ListingsReadRecordA", b"ListingsCloseFile"):
            check(function in dll, "%s has no %s" % (name, function.decode()))

    work = tempfile.mkdtemp(prefix="listings-nuget-test-")
    try:
        with open(os.path.join(work, "Listings.Net.dll"), "wb") as f:
            f.write(archive.read(assembly))
        shutil.copy(host, os.path.join(work, "PrintListings.exe"))
        shutil.copy(library, os.path.join(work, "liblistings.so"))
        ran = subprocess.run([mono, os.path.join(work, "PrintListings.exe"), sample],
                             capture_output=True, cwd=work, check=False)
        reference = subprocess.run([c_host, sample], capture_output=True, check=False)
        check((ran.returncode, ran.stdout, ran.stderr) ==
              (reference.returncode, reference.stdout, reference.stderr),
              "the C# host with the package's assembly printed other than the C host "
              "(exit %d, stderr %r)" % (ran.returncode, ran.stderr[-500:]))
    finally:
        shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL " + failure)
print("%s: %d entries, %d failures" % (os.path.basename(package), len(names), len(failures)))
sys.exit(1 if failures else 0)
