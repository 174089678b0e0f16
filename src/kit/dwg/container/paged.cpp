/*
 * Builds what 2004 and 2007 files have in common: the list of named sections with their contents,
 * and the first bytes of the file. The two functions belong to different moments: PagedSections
 * comes before the pages are laid out, while PagedFileStart needs the places that the descriptive
 * sections got by then.
 */
#include "kit/dwg/container/paged.h"

#include "base/byte_cursor.h"
#include "kit/dwg/container/sections.h"

namespace mbx::kit::dwg::detail {

std::vector<PagedSection> PagedSections(const ContainerContent& c, const ObjectPages& objectPages) {
  const bool r2007 = AtLeast(c.version, Version::R2007);
  std::vector<PagedSection> s;
  // Leaves the capacity at 0, because a stored section goes by StoredCapacity: 0x85 bytes of data
  // take a page of 0x100. PageSection would not advance with a capacity of 0.
  auto stored = [&](const char* name, std::uint32_t id, std::uint32_t hash, std::vector<std::uint8_t> data) {
    PagedSection section{name, id, hash, 0, std::move(data)};
    section.stored = true;
    return section;
  };
  // The order is fixed: FirstPagePlaces finds the first four sections by index, and InMapOrder
  // reverses the first five.
  s.push_back(stored("AcDb:SummaryInfo", 9, 0x717A060F, SummaryInfo(c)));
  // The preview's final place is not known yet; its size is.
  s.push_back(stored("AcDb:Preview", 10, 0x40AA0473, Preview(c.previewBitmap, 0)));
  s.back().preview = true;
  s.push_back(stored("AcDb:AppInfo", 11, 0x3FA0043E, AppInfo(c)));
  s.push_back(stored("AcDb:AppInfoHistory", 12, 0x96DE0737, AppInfoHistory(c)));
  s.push_back(stored("AcDb:FileDepList", 13, 0x6C4205CA, FileDepList(c)));
  s.back().encryption = 2;
  ByteWriter rev;
  rev.U32(0), rev.U32(0), rev.U32(1), rev.U32(0);
  s.push_back({"AcDb:RevHistory", 8, 0x60A205B3, 0x1000, rev.Release()});
  // Only an entry without data; PageSection sees the flag and draws the pages from ObjectPages.
  PagedSection objects{"AcDb:AcDbObjects", 7, 0x674C05A9, 0xF800, {}};
  objects.objects = true;
  s.push_back(std::move(objects));
  ByteWriter freeSpace;
  freeSpace.U32(0), freeSpace.U32(static_cast<std::uint32_t>(c.objects.size())), freeSpace.U32(2460000);
  freeSpace.U32(0), freeSpace.U32(0), freeSpace.U8(4);
  for (std::uint64_t v : {0x32ull, 0x64ull, 0x200ull, 0xFFFFFFFFull}) freeSpace.U64(v);
  s.push_back({"AcDb:ObjFreeSpace", 6, 0x77E2061F, 0xF800, freeSpace.Release()});
  ByteWriter templ;
  // The value lies at byte 4 from 2007 on and at byte 2 before, where
  // HeaderVariables::ReadTemplate looks for it.
  if (r2007) {
    templ.U32(1), templ.U16(c.header.Measurement());
  } else {
    templ.U16(0), templ.U16(c.header.Measurement());
  }
  s.push_back({"AcDb:Template", 5, 0x4A1404CE, 0x400, templ.Release()});
  s.push_back({"AcDb:Handles", 4, 0x3F6E0450, 0xF800, ObjectMap(objectPages.Offsets())});
  ByteWriter classes;
  WriteFramed(classes, kClassesSentinel, ClassSectionData(c));
  classes.Zeros(8);
  s.push_back({"AcDb:Classes", 3, 0x3F54045F, 0xF800, classes.Release()});
  s.push_back({"AcDb:AuxHeader", 2, 0x54F0050A, 0x800, AuxHeader(c)});
  ByteWriter header;
  WriteFramed(header, kHeaderVariablesSentinel, HeaderSectionData(c));
  s.push_back({"AcDb:Header", 1, 0x32B803D9, 0x800, header.Release()});
  return s;
}

std::vector<std::uint8_t> PagedFileStart(const ContainerContent& c, const DescriptivePlaces& places) {
  ByteWriter start;
  FileStart(start, c);
  // Overwrites four bytes within what FileStart wrote, so it has to follow that call.
  start.Patch<std::uint32_t>(0x0D, places.preview);
  start.U8(0);
  // The program's version and maintenance bytes again.
  const std::uint8_t program = start.Bytes()[0x11], programMaintenance = start.Bytes()[0x12];
  start.U8(program), start.U8(programMaintenance);
  // These fields are found by position alone, so the zeros between the places must stay.
  start.U32(0), start.U32(0), start.U32(places.summary), start.U32(0), start.U32(0x80), start.U32(places.appInfo);
  start.U32(places.appInfoHistory);
  return start.Release();
}

}  // namespace mbx::kit::dwg::detail
