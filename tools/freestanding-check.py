#!/usr/bin/env python3
"""Builds the layers every host shares as a 16-bit freestanding program would.

Compiles each source file of job/, dos/ and the edition folders with the i686
cross compiler in 16-bit code, with the DOS host's sizes, no hosted library,
no exceptions and no run-time type information, then lists what the objects need from outside
themselves (`nm -u`). Only the host's seam and a short list of run-time
helpers may be needed: whatever else turns up (a hosted library function, an
allocating `operator new`, a helper of the C++ run-time) fails the check, as
does a conditional on exceptions or on the host in those folders, or a C++
construct that needs the run-time (throw, try, catch, thread_local, typeid).
Prints each edition's code and data sizes from its objects and those it shares.

Usage: freestanding-check.py SOURCE_ROOT VERSION_INCLUDE_DIR WORK_DIR [CXX NM SIZE]
"""
import concurrent.futures
import os
import re
import subprocess
import sys

# Edition C (edition_c, edition_c/runtime) joins once its run-time builds so.
FOLDERS = ["job", "dos", "edition_a", "edition_b", "edition_c", "edition_c/runtime"]
SHARED = ["job", "dos"]
EDITIONS = {"A": ["edition_a"], "B": ["edition_b"], "C": ["edition_c", "edition_c/runtime"]}

# As the DOS build compiles them (cmake/dos.cmake), with the DOS host's sizes
# (host/sizes.h): a program's main keeps its command line in static storage,
# which a 16-bit segment must hold.
FLAGS = ["-m16", "-march=i386", "-ffreestanding", "-fno-exceptions", "-fno-rtti", "-fno-pic",
         "-fno-pie", "-nostdlib", "-Os", "-std=c++20", "-ffunction-sections", "-fdata-sections",
         "-fno-asynchronous-unwind-tables", "-fno-threadsafe-statics", "-fno-stack-protector",
         "-DHALDUP_HOST_DOS"]

# What a freestanding host's run-time gives: the memory functions, 64-bit
# division, allocation that reports failure instead of throwing.
ALLOWED = [
    r"memcpy", r"memmove", r"memset", r"memcmp", r"memchr",
    r"__(u)?(div|mod)di3", r"__udivmoddi4", r"__divmoddi4",
    r"operator new(\[\])?\(unsigned int, std::nothrow_t const&\)",
    r"operator new(\[\])?\(unsigned int, std::align_val_t, std::nothrow_t const&\)",
    r"operator delete(\[\])?\(void\*(, unsigned int)?(, std::align_val_t)?\)",
    r"std::nothrow",
]
# The host's seam: what each host implements for the layers above it.
SEAM = r"haldup::host::"

# A seam symbol in whose signature a type that allocates stands.
HOSTED_TYPES = re.compile(r"std::(__cxx11::basic_string|basic_string<|vector<|function<|unique_ptr<|shared_ptr<)")

FORBIDDEN_WORDS = re.compile(r"\b(throw|try|catch|thread_local|strtold|typeid)\b")
FORBIDDEN_CONDITIONALS = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(__cpp_exceptions|__EXCEPTIONS|__GXX_RTTI|__cpp_rtti|"
    r"_WIN32|_WIN64|__linux__|__unix__|__APPLE__|__MSDOS__|__DOS__|_POSIX_VERSION|HALDUP_HOST\w*)\b")


def code_lines(text):
    """The text with comments and string literals blanked, line by line."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return text.splitlines()


def sources(root, folder, suffixes):
    path = os.path.join(root, folder)
    return sorted(os.path.join(folder, f) for f in os.listdir(path)
                  if os.path.isfile(os.path.join(path, f)) and f.endswith(suffixes))


def main():
    root, version_dir, work = sys.argv[1:4]
    cxx, nm, size = (sys.argv[4:7] + ["i686-linux-gnu-g++", "i686-linux-gnu-nm", "i686-linux-gnu-size"][len(sys.argv[4:7]):])
    os.makedirs(work, exist_ok=True)
    faults = []

    for folder in FOLDERS:
        for name in sources(root, folder, (".h", ".cpp")):
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for number, line in enumerate(code_lines(f.read()), 1):
                    if FORBIDDEN_WORDS.search(line) and not line.lstrip().startswith("#"):
                        faults.append(f"{name}:{number}: needs the C++ run-time: {line.strip()}")
                    if FORBIDDEN_CONDITIONALS.search(line):
                        faults.append(f"{name}:{number}: a conditional on the host or on exceptions: {line.strip()}")

    def compile_one(name):
        obj = os.path.join(work, name.replace("/", "_") + ".o")
        cmd = [cxx, *FLAGS, "-I", root, "-I", version_dir, "-c", os.path.join(root, name), "-o", obj]
        run = subprocess.run(cmd, capture_output=True, text=True)
        return name, obj, run

    objects = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, obj, run in pool.map(compile_one, [n for f in FOLDERS for n in sources(root, f, (".cpp",))]):
            if run.returncode != 0:
                faults.append(f"{name}: does not compile freestanding:\n{run.stderr.strip()}")
            else:
                objects[name] = obj

    def symbols(obj, *options):
        out = subprocess.run([nm, "-C", *options, obj], capture_output=True, text=True, check=True).stdout
        return {line.split(None, 2)[-1] if not line.startswith(" ") else line.split(None, 1)[-1]
                for line in out.splitlines() if line.strip()}

    defined, needed = set(), {}
    for name, obj in objects.items():
        defined |= symbols(obj, "--defined-only")
        for symbol in symbols(obj, "-u"):
            needed.setdefault(symbol, []).append(name)
    allowed = re.compile("|".join(f"(?:{p})" for p in ALLOWED))
    for symbol in sorted(set(needed) - defined):
        if HOSTED_TYPES.search(symbol):
            faults.append(f"needs {symbol}, which takes or gives a hosted library's type "
                          f"(from {', '.join(sorted(needed[symbol]))})")
        elif symbol.startswith(SEAM) or allowed.fullmatch(symbol):
            print(f"needs: {symbol}")
        else:
            faults.append(f"needs {symbol} (from {', '.join(sorted(needed[symbol]))})")

    def sizes(folders):
        objs = [o for n, o in objects.items() if os.path.dirname(n) in folders]
        if not objs:
            return 0, 0
        out = subprocess.run([size, "-t", *objs], capture_output=True, text=True, check=True).stdout
        text, data, bss = (int(v) for v in out.splitlines()[-1].split()[:3])
        return text, data + bss

    shared_code, shared_data = sizes(SHARED)
    print(f"shared (job/, dos/): code {shared_code} bytes, data {shared_data} bytes")
    for edition, folders in EDITIONS.items():
        code, data = sizes(folders)
        print(f"edition {edition}: code {code} bytes, data {data} bytes of its own "
              f"(before the linker drops what a program does not use)")

    for fault in faults:
        print(f"FAULT: {fault}")
    print(f"{len(objects)} objects, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
