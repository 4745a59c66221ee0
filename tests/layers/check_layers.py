#!/usr/bin/env python3
"""Fails when an include crosses a layer the wrong way, or when code outside platform/ includes
the window system's libraries.

Each folder of src/ is a layer and may include only itself and the layers below it:
base <- game <- net, render <- lobby <- platform <- app (main.cpp is the top). The list server
stands on base and net (and, through net's message catalogue, game)."""
import pathlib
import re
import sys

ALLOWED = {
    "base": {"base"},
    "game": {"base", "game"},
    "net": {"base", "game", "net"},
    "render": {"base", "game", "render"},
    "lobby": {"base", "game", "net", "render", "lobby"},
    "platform": {"base", "game", "net", "render", "lobby", "platform"},
    "app": {"base", "game", "net", "render", "lobby", "platform", "app"},
    "main": {"base", "game", "net", "render", "lobby", "platform", "app"},
    "listserver": {"base", "game", "net"},
}
# Headers only the platform layer may include.
PLATFORM_ONLY = re.compile(r'#\s*include\s*[<"](SDL[^>"]*|imgui[^>"]*|fontconfig/[^>"]*|X11/[^>"]*)[>"]')
# A call into those libraries by name, e.g. SDL_GetError( or ImGui::Begin(.
PLATFORM_CALL = re.compile(r'\b(SDL_[A-Za-z0-9_]+|TTF_[A-Za-z0-9_]+|Fc[A-Z][A-Za-z]+|ImGui::[A-Za-z]+)\s*\(')
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/[^"]+"')


def layer_of(root, path):
    rel = path.relative_to(root)
    if rel.parts[0] == "listserver":
        return "listserver"
    if rel.parts[0] == "src":
        return "main" if len(rel.parts) == 2 else rel.parts[1]
    return None


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = []
    files = sorted(p for d in ("src", "listserver") for p in (root / d).rglob("*")
                   if p.suffix in (".cpp", ".h"))
    for path in files:
        layer = layer_of(root, path)
        if layer not in ALLOWED:
            faults.append(f"{path.relative_to(root)}: folder of no known layer")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            where = f"{path.relative_to(root)}:{number}"
            used = PROJECT_INCLUDE.search(line)
            if used and used.group(1) in ALLOWED and used.group(1) not in ALLOWED[layer]:
                faults.append(f"{where}: {layer}/ includes {used.group(1)}/ ({line.strip()})")
            if layer != "platform" and PLATFORM_ONLY.search(line):
                faults.append(f"{where}: only platform/ includes {line.strip()}")
            code = line.split("//")[0]
            if layer != "platform" and PLATFORM_CALL.search(code):
                faults.append(f"{where}: only platform/ calls {PLATFORM_CALL.search(code).group(1)}")
    for fault in faults:
        print(fault)
    print(f"{len(files)} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
