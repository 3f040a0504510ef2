"""Writes every model of assets/models/ as glTF 2.0 binary files, run inside headless Blender:

    blender -b --factory-startup -P scripts/models/make_models.py -- OUTDIR [NAME...]

(scripts/make_models does that). Everything is built from numbers in these scripts, in a fixed
order, so a rerun writes the same bytes. Models face +Z with +Y up, the glTF way; feet, wheels
and the foot of a wall stand on y = 0."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import blend  # noqa: E402
import characters  # noqa: E402
import props  # noqa: E402
import vehicles  # noqa: E402
import weapons  # noqa: E402


def jobs():
    out = []
    for name in characters.CHARACTERS:
        out.append((name, lambda n=name: characters.build(n), True))
    for name in weapons.WEAPONS:
        out.append((name, lambda n=name: weapons.build(n), False))
    for name in vehicles.VEHICLES:
        out.append((name, lambda n=name: vehicles.build(n), False))
    for name in props.FILES:
        out.append((name, lambda n=name: props.build(n), False))
    return out


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not args:
        sys.exit("usage: blender -b --factory-startup -P make_models.py -- OUTDIR [NAME...]")
    outdir, only = args[0], set(args[1:])
    os.makedirs(outdir, exist_ok=True)
    for name, make, animated in jobs():
        if only and name not in only:
            continue
        blend.reset()
        make()
        path = os.path.join(outdir, name + ".glb")
        blend.export(path, animations=animated)
        print("wrote", path, os.path.getsize(path), "bytes")


main()
