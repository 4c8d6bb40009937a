// Makes the PLY fixtures of the reader tests with the npm package three (0.160.0, installed
// by hand beside this script: `npm install three@0.160.0`; CI only reads the results).
// Each OBJ source is parsed by OBJLoader and written by PLYExporter three ways: big-endian
// binary, little-endian binary (a form the reader refuses) and ASCII.
import { readFileSync, writeFileSync } from "fs";
import { OBJLoader } from "three/examples/jsm/loaders/OBJLoader.js";
import { PLYExporter } from "three/examples/jsm/exporters/PLYExporter.js";

for (const name of ["tetra", "tetra_colors"]) {
  const object = new OBJLoader().parse(readFileSync(`${name}.obj`, "utf8"));
  const forms = {
    three_be: { binary: true },
    three_le: { binary: true, littleEndian: true },
    three_ascii: {},
  };
  for (const [suffix, options] of Object.entries(forms)) {
    options.excludeAttributes = ["normal", "uv"];
    const out = new PLYExporter().parse(object, undefined, options);
    writeFileSync(`${name}_${suffix}.ply`, typeof out === "string" ? out : Buffer.from(out));
  }
}
