// Prints, as JSON, the model-space MTEXT entities of a DWG file as each of three readers reads them: their layer, text,
// insertion point, height and width, and what each reader gives of the background behind them (libredwg its flags,
// acad-ts its flags, margin and colour index). libdxfrw's entry says whether it read the file's entities at all.
//   node dwg-mtexts.mjs FILE.dwg
import './runtime.mjs';
import fs from 'node:fs';
import { createRequire } from 'node:module';

const bytes = fs.readFileSync(process.argv[2]);
const xyz = (p) => [p.x, p.y, p.z ?? 0];
const found = {};

{
  const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
  const wasm = await createModule();
  wasm.FS.writeFile('in.dwg', bytes);
  const { data } = wasm.dwg_read_file('in.dwg');
  const { tables } = LibreDwg.createByWasmInstance(wasm).convert(data);
  const model = tables.BLOCK_RECORD.entries.find((b) => /^\*model_space$/i.test(b.name));
  found.libredwg = (model?.entities ?? []).filter((e) => e.type === 'MTEXT').map((e) => ({
    layer: e.layer, text: e.text, at: xyz(e.insertionPoint), height: e.textHeight, width: e.rectWidth,
    background: e.backgroundFill ?? 0 }));
}
{
  const { DwgReader } = await import('@node-projects/acad-ts');
  const reader = new DwgReader(new Uint8Array(bytes).buffer, () => {});
  const doc = reader.read();
  found['acad-ts'] = [...doc.modelSpace.entities].filter((e) => e.objectName === 'MTEXT').map((e) => ({
    layer: e.layer?.name, text: e.value, at: xyz(e.insertPoint), height: e.height, width: e.rectangleWidth,
    background: { flags: e.backgroundFillFlags, scale: e.backgroundScale, colour: e.backgroundColor?.index ?? null } }));
}
{
  const lib = await createRequire(import.meta.url)('@mlightcad/libdxfrw-web/dist/libdxfrw.js')();
  const db = new lib.DRW_Database();
  const handler = new lib.DRW_FileHandler();
  handler.database = db;
  const reader = new lib.DRW_DwgR(bytes);
  const ok = reader.read(handler, false);
  const error = ok ? null : reader.getError().constructor.name.replace(/^D[RW]+_Error_/, '');
  const entities = db.mBlock.entities;
  const all = Array.from({ length: entities.size() }, (_, i) => entities.get(i));
  found.libdxfrw = {
    // Nearly every real 2004+ drawing gives this one, after the entities were read.
    ok: ok || error === 'BAD_READ_OBJECTS', error,
    mtexts: all.filter((e) => e.space.value === 0 && e.eType.constructor.name.endsWith('_MTEXT')).map((e) => ({
      layer: e.layer.replace(/\0+$/, ''), text: e.text.replace(/\0+$/, ''), at: xyz(e.basePoint), height: e.height })),
  };
}
process.stdout.write(JSON.stringify(found));
