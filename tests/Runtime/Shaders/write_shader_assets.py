#!/usr/bin/python3
"""Writes a serialized file of shader assets, a material and a script mapper with the independent
fixture writer (tests/Runtime/Serialize/serialized_file_fixture.py), for the engine to load.

Usage: write_shader_assets.py FIXTURE_DIR OUT

Path IDs: 1 "Written/Plain" (a shader), 2 "Written/Fallback" (falls back to the first), 3 a
material of the first with "_Color" listed twice (the first pair counts), 4 a script mapper naming
both shaders.
"""

import sys


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    sys.path.insert(0, argv[1])
    import serialized_file_fixture as fixture

    plain = ('Shader "Written/Plain" {\n'
             'Properties { _Color ("Color", Color) = (1,1,1,1) _MainTex ("Base", 2D) = "white" {} }\n'
             'SubShader { Pass { SetTexture [_MainTex] { constantColor [_Color] combine constant } } }\n}\n')
    fallback = 'Shader "Written/Fallback" { SubShader { Pass { Cull Front } } Fallback "Written/Plain" }\n'
    ids = fixture.CLASS_IDS
    objects = [
        (1, ids["Shader"], fixture.shader_fields("Plain.shader", plain)),
        (2, ids["Shader"], fixture.shader_fields("Fallback.shader", fallback, "Assets/Fallback.shader")),
        (3, ids["Material"], fixture.material_fields(
            "Written Material", (0, 1),
            tex_envs=[("_MainTex", (0, 0), (2.0, 2.0), (0.5, 0.0))],
            floats=[("_Unused", 4.0)],
            colors=[("_Color", (0.25, 0.5, 0.75, 1.0)), ("_Color", (1.0, 0.0, 0.0, 1.0))])),
        (4, ids["ScriptMapper"], fixture.script_mapper_fields([((0, 1), "Written/Plain"),
                                                               ((0, 2), "Written/Fallback")])),
    ]
    with open(argv[2], "wb") as stream:
        stream.write(fixture.write_serialized_file(objects, []))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
