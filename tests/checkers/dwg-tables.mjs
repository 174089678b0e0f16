// Prints, as JSON, the tables of a DWG file as two independent readers read them, by handle: libredwg gives a table
// entity's place, rotation, rows, columns, sizes, style and block (and no cells), acad-ts its rotation, its cells'
// values, merged ranges and the text heights cells override their style with.
// acad-ts reads no table entity of a 2007 file, whose list is then empty.
import './runtime.mjs';
import fs from 'node:fs';

const bytes = fs.readFileSync(process.argv[2]);
const hex = (h) => (typeof h === 'string' ? h.toUpperCase() : h?.toString(16).toUpperCase() ?? null);

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const { entities } = lib.convert(data);
// The rotation of its block reference part, which the converted form leaves out, field by field.
const rotations = {};
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  if (wasm.dwg_object_get_dxfname(o) !== 'ACAD_TABLE') continue;
  rotations[hex(lib.dwg_obj_get_handle_value(o))] =
    lib.dwg_dynapi_entity_value(wasm.dwg_object_to_entity_tio(o), 'rotation').data;
}
const libredwg = Object.fromEntries(entities.filter((e) => e.type === 'ACAD_TABLE').map((t) => [hex(t.handle), {
  at: [t.startPoint.x, t.startPoint.y, t.startPoint.z], rotation: rotations[hex(t.handle)] ?? null, rows: t.rowCount,
  columns: t.columnCount, heights: t.rowHeightArr, widths: t.columnWidthArr, style: hex(t.tableStyleId),
  block: hex(t.blockRecordHandle),
}]));

const { DwgReader } = await import('@node-projects/acad-ts');
const reader = new DwgReader(new Uint8Array(bytes).buffer, () => {});
reader.configuration.keepUnknownEntities = true;
const doc = reader.read();
const acadTs = Object.fromEntries([...doc.entities].filter((e) => e.constructor.name === 'TableEntity').map((t) => [
  hex(t.handle), {
    rotation: t.rotation,
    heights: t._content.rows.map((r) => r.height), widths: t._content.columns.map((c) => c.width),
    cells: t._content.rows.map((r) => r.cells.map((c) => c.contents.map((k) => k.cadValue?.value ?? null))),
    merged: t._content.mergedCellRanges.length,
    // The text height each cell overrides its style with, where it does.
    textHeights: t._content.rows.map((r) => r.cells.map((c) => c.styleOverride?.textHeight || null)),
  }]));

console.log(JSON.stringify({ libredwg, acadTs }));
