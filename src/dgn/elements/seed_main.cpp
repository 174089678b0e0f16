// Writes the seed drawings that exports start from: a new 2D or 3D drawing, saved as it is.

#include <cstdio>

#include "dgn/core/document.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEMPLATE2D TEMPLATE3D\n", argv[0]);
    return 2;
  }
  using namespace mbx::dgn;
  DgnLibraryInit(kDgnLibraryVersion, 0);
  int status = 0;
  for (int i = 1; i <= 2; ++i) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    if (!document.CreateWorkFile(nullptr, i == 2) || !document.Save(argv[i])) {
      std::fprintf(stderr, "%s: %s\n", argv[i], document.LastError().c_str());
      status = 1;
    }
    delete companion;
  }
  DgnLibraryTerm();
  return status;
}
