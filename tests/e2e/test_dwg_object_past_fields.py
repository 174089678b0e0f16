"""An object whose data runs past its kind's field list: where it hangs from the dictionaries and no entity names it,
a change of version leaves it out by kind, with what it owns, and says so; the rest of the drawing crosses.

No drawing here holds such an object, so one is made from the 2000 example drawing: its manager of persistent
subentities, which hangs from the named objects' dictionary, gets its first number stored in the shortest form,
which leaves the bits it took before the handles unread, as a larger manager's data of a later program would be."""

import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import OBJECTS, checker_json, export, features, integrity, readers_installed  # noqa: F401

EXAMPLE = "libredwg_example_2000.dwg"
MANAGER = 0x2E0  # the manager's handle in that drawing


def crc16(data, crc=0xC0C1):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def modular(data, at, signed=False):
    """A modular char at `at`: the value and where it ends."""
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        if byte & 0x80:
            value |= (byte & 0x7F) << shift
            shift += 7
            continue
        if signed and byte & 0x40:
            return -(value | (byte & 0x3F) << shift), at
        return value | (byte & (0x3F if signed else 0x7F)) << shift, at


def object_offset(data, wanted):
    """Where the R2000 file's object map puts the object of the handle `wanted`."""
    records = int.from_bytes(data[0x15:0x19], "little")
    locators = {data[0x19 + 9 * i]: int.from_bytes(data[0x1A + 9 * i:0x1E + 9 * i], "little") for i in range(records)}
    at = locators[2]
    while (size := int.from_bytes(data[at:at + 2], "big")) != 2:
        end, at, handle, offset = at + size, at + 2, 0, 0
        while at < end:
            delta, at = modular(data, at)
            step, at = modular(data, at, signed=True)
            handle, offset = handle + delta, offset + step
            if handle == wanted:
                return offset
        at = end + 2
    raise AssertionError(f"no object {wanted:X} in the map")


class Bits:
    def __init__(self, body):
        self.bits, self.at = "".join(f"{b:08b}" for b in body), 0

    def take(self, n):
        self.at += n
        return int(self.bits[self.at - n:self.at] or "0", 2)

    def coded(self, widths):
        return self.take(widths[self.take(2)])

    def raw_long(self):
        return sum(self.take(8) << 8 * i for i in range(4))  # its bytes run from the lowest


def with_runs_past(data):
    """The drawing with its manager's first number stored in two bits and eight unread bits before its handles."""
    at = object_offset(data, MANAGER)
    size, start = data[at] | data[at + 1] << 8, at + 2
    assert size < 0x8000
    bits = Bits(data[start:start + size])
    bits.coded({0: 16, 1: 8, 2: 0, 3: 0})  # the type
    handles_at = bits.raw_long()
    assert handles_at <= 8 * size
    bits.take(8 * (bits.take(8) & 0x0F))  # its handle
    assert bits.coded({0: 16, 1: 8, 2: 0, 3: 0}) == 0  # no extended data
    bits.coded({0: 32, 1: 8, 2: 0, 3: 0})  # the reactors
    first = bits.at
    assert bits.bits[first:first + 10] == "0100000010"  # the layout's version, 2, in a byte
    text = bits.bits
    text = text[:first] + "10" + text[first + 10:handles_at] + "0" * 8 + text[handles_at:]
    body = int(text, 2).to_bytes(size, "big")
    out = bytearray(data)
    out[start:start + size] = body
    out[start + size:start + size + 2] = crc16(data[at:start] + body).to_bytes(2, "little")
    return bytes(out)


@pytest.fixture(scope="module")
def overgrown(tmp_path_factory):
    path = tmp_path_factory.mktemp("seed") / "overgrown.dwg"
    path.write_bytes(with_runs_past((need_shared(DRAWINGS) / "dwg" / EXAMPLE).read_bytes()))
    integrity(path)
    return path


@pytest.mark.parametrize("version", ["R14", "R2004", "R2007"])
def test_an_object_that_runs_past_its_fields_and_that_no_entity_names_is_left_out_by_kind(tmp_path, features,
                                                                                          overgrown, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", overgrown)
    said = said.stdout + said.stderr
    name = {"R14": "R14"}.get(version, version[1:])
    assert (f"1 ACDBPERSSUBENTMANAGER object left out of the DWG {name} drawing: it holds more than the fields of "
            "the kind known here, and no entity names it") in said, said
    integrity(out)
    read, own = checker_json(OBJECTS, out), checker_json(OBJECTS, need_shared(DRAWINGS) / "dwg" / EXAMPLE)
    assert f"{MANAGER:X}" not in read["classObjects"] and f"{MANAGER:X}" in own["classObjects"]
    # The solid's history, whose shapes the drawing's manager counts, crosses where the solid's modeler data does.
    if version != "R14":
        assert {o["kind"] for o in read["histories"].values()} == {o["kind"] for o in own["histories"].values()}
