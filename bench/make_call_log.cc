// Writes a call log of a realistic mix for the whole-run benchmark: about a third of the
// calls from mail systems, names and places of many lengths (some cut by the bulletins'
// columns), the usual connection rates, now and then a control byte or a full slot.
// The same count always gives the same bytes, so a checksum of the bulletins holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kRecordSize = 86;

// A fixed generator: the standard distributions may differ between libraries.
class Draw {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15u;
};

constexpr std::string_view kFirst[] = {"John", "Mary", "Wolfgang", "Li", "Anneliese", "Bob",
                                       "Christopher", "Eva", "Maximilian", "Jo", "Francesca"};
constexpr std::string_view kLast[] = {"Smith", "Miller", "Van Der Berghe-Lindqvist", "Ng",
                                      "Oosterhuis", "Kowalczyk", "Lee", "Papadopoulos"};
constexpr std::string_view kCities[] = {"Springfield, IL", "Amsterdam", "Rio de Janeiro, Brazil",
                                        "Llanfairpwllgwyngyll, Wales, UK", "Oslo", "Hamburg, Germany",
                                        "St. John's, Newfoundland", "Ulm"};
constexpr std::uint16_t kBauds[] = {3, 12, 24, 96, 144, 192, 288, 336, 576, 1152};

void Put(std::string& record, std::size_t at, std::size_t slot, std::string_view text) {
  for (std::size_t i = 0; i < slot && i < text.size(); ++i) record[at + i] = text[i];
}

void PutNumber(std::string& record, std::size_t at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) {
    record[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xff);
  }
}

std::string Clock(std::uint32_t minutes) {
  const std::uint32_t h = minutes / 60 % 24;
  const std::uint32_t m = minutes % 60;
  std::string text = "00:00";
  text[0] = static_cast<char>('0' + h / 10);
  text[1] = static_cast<char>('0' + h % 10);
  text[3] = static_cast<char>('0' + m / 10);
  text[4] = static_cast<char>('0' + m % 10);
  return text;
}

std::string Record(Draw& draw) {
  std::string record(kRecordSize, '\0');
  PutNumber(record, 0, 1 + draw.Below(8), 2);
  std::string name;
  if (draw.Below(3) == 0) {
    name.append(std::to_string(1 + draw.Below(6))).append(":").append(std::to_string(draw.Below(999)));
    name.append("/").append(std::to_string(draw.Below(9999)));
    if (draw.Below(4) == 0) name.append(".").append(std::to_string(draw.Below(99)));
  } else {
    name.append(kFirst[draw.Below(std::size(kFirst))]).append(" ").append(kLast[draw.Below(std::size(kLast))]);
    if (draw.Below(500) == 0) name[1] = '\x1b';
  }
  if (draw.Below(1000) == 0) name.assign(36, 'X');  // a slot with no end mark
  Put(record, 2, 36, name);
  std::string city(kCities[draw.Below(std::size(kCities))]);
  if (draw.Below(700) == 0) city += '\x07';
  Put(record, 38, 26, city);
  PutNumber(record, 64, kBauds[draw.Below(std::size(kBauds))], 2);
  const std::uint32_t times = draw.Below(20) == 0 ? draw.Next() : draw.Below(3000);
  PutNumber(record, 66, times, 4);
  const std::uint32_t logon = draw.Below(24 * 60);
  Put(record, 70, 6, Clock(logon));
  Put(record, 76, 6, Clock(logon + 1 + draw.Below(90)));
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_call_log RECORDS FILE\n";
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  Draw draw;
  std::string block;
  for (long i = 0; i < count; ++i) {
    block += Record(draw);
    if (block.size() >= (1u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.close();
  if (!out) {
    std::cerr << "make_call_log: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
