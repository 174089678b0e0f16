// Prints, as JSON, the dictionaries, extension records, layouts and model-space hatches of a DWG file as libredwg reads them, so that
// a test may compare what a change of version kept with what the original holds. Some texts before 2007 come out of
// the reader as pairs of bytes taken for UTF-16 units, read on past their end to a NUL unit: the names of dictionary
// entries, which are given back as the bytes they were, up to the first NUL.
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const bytes = fs.readFileSync(process.argv[2]);
const narrow = !['AC1021'].includes(bytes.subarray(0, 6).toString('latin1'));
const entryName = (s) => {
  if (!narrow || typeof s !== 'string') return s;
  const units = [...s].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]);
  return Buffer.from(units).toString('latin1').split('\0')[0];
};
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const { objects, tables } = LibreDwg.createByWasmInstance(wasm).convert(data);
const model = tables.BLOCK_RECORD.entries.find((b) => /^\*model_space$/i.test(b.name));
const bigints = (key, value) => (typeof value === 'bigint' ? value.toString() : value);
const byHandle = (list, shape) => Object.fromEntries((list ?? []).map((o) => [o.handle, shape(o)]));
console.log(JSON.stringify({
  dictionaries: byHandle(objects.DICTIONARY, (d) =>
    Object.fromEntries(Object.entries(d.entries).map(([name, handle]) => [entryName(name), handle]))),
  xrecords: byHandle(objects.XRECORD, (x) => x.data.map((item) => ({ code: item.code, value: item.value }))),
  layouts: byHandle(objects.LAYOUT, (l) => ({ name: l.layoutName, tabOrder: l.tabOrder, block: l.paperSpaceTableId,
    limits: [l.minLimit, l.maxLimit] })),
  // Model-space hatches whole, but for the common part and the extended data.
  hatches: byHandle((model?.entities ?? []).filter((e) => e.type === 'HATCH'), (h) => Object.fromEntries(
    Object.entries(h).filter(([key]) => !['handle', 'ownerDictionaryHardId', 'xdata'].includes(key)))),
}, bigints));
