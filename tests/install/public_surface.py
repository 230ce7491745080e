#!/usr/bin/env python3
"""The declarations of the public headers, as a client's linker needs them.

Parses every header under <include>/vbase/ in one translation unit with clang's JSON syntax tree and
collects what a client call or address needs from a library: every function and variable declared
there that the header does not define (no body, not inline, not a template, not deleted or pure).

  --check LIB...   every such declaration must be defined and exported by one of the libraries
                   (nm -D); the missing ones are listed with their header and line.
  --c-client FILE  writes a client that takes the address of every function and variable declared
                   with C linkage (inside VB_BEGIN_C ... VB_END_C or after VB_EXTERN_C).

The syntax tree of a translation unit that includes the C++ library is large; it is read one
top-level declaration at a time and only the declarations that lie in the public headers are parsed.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}
TEMPLATES = {"ClassTemplateDecl", "FunctionTemplateDecl", "VarTemplateDecl", "TypeAliasTemplateDecl",
             "ClassTemplatePartialSpecializationDecl", "VarTemplatePartialSpecializationDecl"}


class Declaration:
    def __init__(self, mangled, name, kind, path, line, c_linkage):
        self.mangled, self.name, self.kind = mangled, name, kind
        self.path, self.line, self.c_linkage = path, line, c_linkage
        self.defined = False


class Walker:
    """Visits syntax-tree nodes in document order, following the tree's file of each location (the
    dump names a file only where it changes)."""

    def __init__(self, include_root):
        self.root = include_root.rstrip("/") + "/"
        self.file = None
        self.found = {}

    def track(self, where):
        if not where:
            return None
        parts = [where.get("spellingLoc"), where.get("expansionLoc")] if (
            "spellingLoc" in where or "expansionLoc" in where) else [where]
        for part in parts:
            if part and "file" in part:
                self.file = part["file"]
        line = (where.get("expansionLoc") or where).get("line")
        return line

    def ours(self, path):
        return path is not None and os.path.realpath(path).startswith(self.root)

    def walk(self, node, in_template=False, in_record=False, c_linkage=False):
        kind = node.get("kind")
        line = self.track(node.get("loc"))
        path = self.file
        for end in ("begin", "end"):
            self.track(node.get("range", {}).get(end))
        template = in_template or kind in TEMPLATES
        if kind == "NamespaceDecl" and not node.get("name"):
            template = True  # internal linkage: nothing for a client to link
        if (kind in FUNCTIONS or kind == "VarDecl") and not template and not node.get("isImplicit") \
                and self.ours(path) and node.get("mangledName"):
            self.note(node, kind, path, line, in_record, c_linkage)
        record = (in_record or kind == "CXXRecordDecl") and kind not in ("NamespaceDecl", "LinkageSpecDecl")
        if kind == "LinkageSpecDecl":
            c_linkage = node.get("language") == "C"
        for child in node.get("inner", []):
            self.walk(child, template, record, c_linkage)

    def note(self, node, kind, path, line, in_record, c_linkage):
        mangled = node["mangledName"]
        d = self.found.get(mangled)
        if d is None:
            rel = os.path.relpath(os.path.realpath(path), os.path.dirname(self.root.rstrip("/")))
            d = self.found[mangled] = Declaration(mangled, node.get("name"), kind, rel, line, c_linkage)
        storage = node.get("storageClass")
        body = any(c.get("kind") == "CompoundStmt" for c in node.get("inner", []))
        if body or node.get("inline") or node.get("constexpr") or node.get("explicitlyDefaulted") \
                or node.get("explicitlyDeleted") or node.get("pure"):
            d.defined = True
        if storage == "static" and not in_record:
            d.defined = True  # internal linkage
        if kind == "VarDecl" and not in_record and storage != "extern":
            d.defined = True  # a definition, not a declaration


def top_level_chunks(stream):
    """Yields the text of each top-level declaration of the dump (the translation unit's children,
    indented by four blanks), in order, reading the stream in large blocks."""
    separator = "\n    },\n    {\n"
    pending, started, scanned = "", False, 0
    for block in iter(lambda: stream.read(1 << 22), ""):
        pending += block
        if not started:
            first = pending.find("\n    {\n")
            if first < 0:
                continue
            pending, started = pending[first + 1:], True
        pos = 0
        while True:
            j = pending.find(separator, max(pos, scanned))
            if j < 0:
                break
            yield pending[pos:j + 6]
            pos = j + 8
        pending = pending[pos:]
        scanned = max(0, len(pending) - len(separator))  # a separator cut by the block ends here
    last = pending.rfind("\n    }\n")
    if started and last >= 0:
        yield pending[:last + 6]


def last_file(text):
    """The file of the last location in the text (a file an include stack names does not count)."""
    end = len(text)
    while True:
        i = text.rfind('"file": "', 0, end)
        if i < 0:
            return None
        line_start = text.rfind("\n", 0, i)
        if text.endswith('"includedFrom": {', 0, line_start):
            end = i
            continue
        return text[i + 9:text.index('"', i + 9)]


def collect(clang, include):
    """The declarations of every public header, by mangled name."""
    include = os.path.realpath(include)
    root = os.path.join(include, "vbase")
    headers = sorted(os.path.relpath(os.path.join(d, f), include)
                     for d, _, names in os.walk(root) for f in names if f.endswith(".h"))
    if not headers:
        sys.exit(f"public_surface: no header under {root}")
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
        tu.write("".join(f'#include "{h}"\n' for h in headers))
    walker = Walker(root)
    try:
        cmd = [clang, "-std=c++20", "-fsyntax-only", "-I", include, "-Xclang", "-ast-dump=json", tu.name]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, bufsize=1 << 20)
        for text in top_level_chunks(proc.stdout):
            # Declarations outside the public headers only move the dump's current file along.
            if root not in text and not walker.ours(walker.file):
                walker.file = last_file(text) or walker.file
                continue
            walker.walk(json.loads(text))
        if proc.wait() != 0:
            sys.exit(f"public_surface: {' '.join(cmd)} failed")
    finally:
        os.unlink(tu.name)
    return headers, walker.found


def exported(libraries):
    names = set()
    for lib in libraries:
        out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, capture_output=True, text=True)
        for line in out.stdout.splitlines():
            fields = line.split()
            if len(fields) == 3:
                names.add(fields[2].split("@")[0])
    return names


def variants(d):
    """The names a declaration may be emitted under: a constructor as the complete or the base
    object's, a destructor also as the deleting one."""
    if d.kind not in ("CXXConstructorDecl", "CXXDestructorDecl"):
        return [d.mangled]
    found = list(re.finditer(r"([CD])[0-5](?=[EIB])", d.mangled))
    if not found:
        return [d.mangled]
    m = found[-1]
    kinds = "12" if m.group(1) == "C" else "012"
    return [d.mangled[:m.start(1) + 1] + k + d.mangled[m.end():] for k in kinds]


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def check(found, libraries):
    have = exported(libraries)
    missing = [d for d in found.values() if not d.defined and not any(v in have for v in variants(d))]
    if not missing:
        print(f"public_surface: {sum(not d.defined for d in found.values())} declarations of the public "
              f"headers, every one exported")
        return 0
    missing.sort(key=lambda d: (d.path, d.line or 0))
    print(f"public_surface: {len(missing)} declarations of the public headers are not exported "
          "(export them with VB_API or move them to a private header under src/):")
    for d, text in zip(missing, demangle([d.mangled for d in missing])):
        print(f"  {d.path}:{d.line}: {text}")
    return 1


def write_c_client(found, headers, path):
    functions = sorted(d.name for d in found.values() if d.c_linkage and d.kind == "FunctionDecl")
    variables = sorted(d.name for d in found.values() if d.c_linkage and d.kind == "VarDecl" and not d.defined)
    with open(path, "w", encoding="utf-8") as f:
        f.write("// Generated: takes the address of every C function and variable of the public headers.\n")
        f.write("".join(f'#include "{h}"\n' for h in headers))
        f.write("#include <cstdio>\n\nusing vbFunction = void (*)();\n")
        f.write("vbFunction const functions[] = {\n")
        f.write("".join(f"    reinterpret_cast<vbFunction>(&{n}),\n" for n in functions))
        f.write("};\nconst volatile void* const variables[] = {\n")
        f.write("".join(f"    &{n},\n" for n in variables))
        f.write("    nullptr};\n\n")
        f.write("int main() {\n    int present = 0;\n")
        f.write("    for (vbFunction fn : functions) present += fn != nullptr;\n")
        f.write("    for (const volatile void* v : variables) present += v != nullptr;\n")
        f.write('    std::printf("%d\\n", present);\n    return 0;\n}\n')
    return len(functions) + len(variables)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--clang", required=True, help="clang++ that dumps the syntax tree")
    ap.add_argument("--include", required=True, help="the include directory that holds vbase/")
    ap.add_argument("--check", nargs="+", metavar="LIB", help="libraries that must export the declarations")
    ap.add_argument("--c-client", metavar="FILE", help="write the C address client here")
    args = ap.parse_args()
    headers, found = collect(args.clang, args.include)
    status = 0
    if args.c_client:
        count = write_c_client(found, headers, args.c_client)
        print(f"public_surface: the client takes {count} addresses")
    if args.check:
        status = check(found, args.check)
    return status


if __name__ == "__main__":
    sys.exit(main())
