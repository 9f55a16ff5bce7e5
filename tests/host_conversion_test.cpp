// The host's row conversion from PIXEL_YC to PIXEL, which converts 16 pixels at a time, against
// its documented formula one pixel at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/host.h"
#include "plugin/callbacks.h"

namespace {

TEST(HostConversion, RowsGiveTheFormulasBytesAndStayWithinTheirLength) {
  host_session session(GetFilterTable());
  const EXFUNC* host = session.filter()->exfunc;
  // The fixed seed gives the same rows on each run, so a reported mismatch can be reproduced.
  std::mt19937 random(12);
  const short extremes[] = {-32768, -32767, -4096, -2049, -1, 0, 1, 255, 4095, 4096, 32767};
  // Widths on both sides of multiples of 16 cover rows shorter than one block (1, 15), whole
  // blocks (16, 32, 48) and leftovers: 33 is two blocks and one pixel.
  for (int w : {1, 15, 16, 17, 31, 32, 33, 48, 1920}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<PIXEL_YC> row(static_cast<std::size_t>(w));
      for (PIXEL_YC& c : row) {
        // About one pixel in four draws its components from the extremes; the 11 below must match
        // that array's length.
        const bool extreme = random() % 4 == 0;
        // Otherwise y runs from -300 to 4499, and cb and cr from -2300 to 2299.
        c.y = extreme ? extremes[random() % 11] : static_cast<short>(static_cast<int>(random() % 4800) - 300);
        c.cb = extreme ? extremes[random() % 11] : static_cast<short>(static_cast<int>(random() % 4600) - 2300);
        c.cr = extreme ? extremes[random() % 11] : static_cast<short>(static_cast<int>(random() % 4600) - 2300);
      }
      // Four sentinel pixels follow the row to reveal writes past w.
      std::vector<PIXEL> converted(static_cast<std::size_t>(w) + 4, PIXEL{0xEE, 0xEE, 0xEE});
      host->yc2rgb(converted.data(), row.data(), w);
      for (int x = 0; x < w; ++x) {
        const PIXEL expected = host_yc_to_rgb(row[x]);
        ASSERT_EQ(std::memcmp(&converted[x], &expected, sizeof(PIXEL)), 0)
            << "pixel " << x << " of " << w << ": y " << row[x].y << " cb " << row[x].cb << " cr " << row[x].cr;
      }
      for (int x = w; x < w + 4; ++x) ASSERT_EQ(converted[x].b, 0xEE) << "written past the row at " << x;
    }
  }
}

}  // namespace
