// Prints, as JSON, the tables of a DWG file as two independent readers read them, by handle: libredwg gives a table
// entity's place, rows, columns, sizes, style and block (and no cells), acad-ts its cells' values, merged ranges and
// the text heights cells override their style with.
// acad-ts reads no table entity of a 2007 file, whose list is then empty.
import './runtime.mjs';
import fs from 'node:fs';

const bytes = fs.readFileSync(process.argv[2]);
const hex = (h) => (typeof h === 'string' ? h.toUpperCase() : h?.toString(16).toUpperCase() ?? null);

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const { entities } = LibreDwg.createByWasmInstance(wasm).convert(data);
const libredwg = Object.fromEntries(entities.filter((e) => e.type === 'ACAD_TABLE').map((t) => [hex(t.handle), {
  at: [t.startPoint.x, t.startPoint.y, t.startPoint.z], rows: t.rowCount, columns: t.columnCount,
  heights: t.rowHeightArr, widths: t.columnWidthArr, style: hex(t.tableStyleId), block: hex(t.blockRecordHandle),
}]));

const { DwgReader } = await import('@node-projects/acad-ts');
const reader = new DwgReader(new Uint8Array(bytes).buffer, () => {});
reader.configuration.keepUnknownEntities = true;
const doc = reader.read();
const acadTs = Object.fromEntries([...doc.entities].filter((e) => e.constructor.name === 'TableEntity').map((t) => [
  hex(t.handle), {
    heights: t._content.rows.map((r) => r.height), widths: t._content.columns.map((c) => c.width),
    cells: t._content.rows.map((r) => r.cells.map((c) => c.contents.map((k) => k.cadValue?.value ?? null))),
    merged: t._content.mergedCellRanges.length,
    // The text height each cell overrides its style with, where it does.
    textHeights: t._content.rows.map((r) => r.cells.map((c) => c.styleOverride?.textHeight || null)),
  }]));

console.log(JSON.stringify({ libredwg, acadTs }));
