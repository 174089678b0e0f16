#include <gtest/gtest.h>

#include "kit/dxf/dxf_writer.h"
