// A whole ZIP built in the test: local headers, the central directory and its end record, as a
// ZIP archiver lays them out. CRCs are left zero: the survey never reads them, and the archivers
// either never check them or never get that far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/byte_builder.h"

namespace testing_support {

struct ZipMember {
  std::string name;
  std::string data;  // as stored
  unsigned method = 0;
  std::uint32_t unpacked_size = 0;  // for method 0, the data's size
  unsigned date = DosDate(1994, 3, 15);
};

inline std::string ZipOf(const std::vector<ZipMember>& members) {
  ByteBuilder local;
  ByteBuilder central;
  for (const auto& m : members) {
    const auto packed = static_cast<std::uint32_t>(m.data.size());
    const std::uint32_t unpacked = m.method == 0 ? packed : m.unpacked_size;
    ByteBuilder fields;
    fields.U16(20).U16(0).U16(m.method).U16(0).U16(m.date).U32(0);
    fields.U32(packed).U32(unpacked).U16(static_cast<unsigned>(m.name.size())).U16(0);
    central.Bytes("PK\x01\x02").U16(20).Append(fields).U16(0).U16(0).U16(0).U32(0);
    central.U32(static_cast<std::uint32_t>(local.size())).Bytes(m.name);
    local.Bytes("PK\x03\x04").Append(fields).Bytes(m.name).Bytes(m.data);
  }
  const auto count = static_cast<unsigned>(members.size());
  ByteBuilder end;
  end.Bytes("PK\x05\x06").U16(0).U16(0).U16(count).U16(count);
  end.U32(static_cast<std::uint32_t>(central.size()))
      .U32(static_cast<std::uint32_t>(local.size()))
      .U16(0);
  return local.str() + central.str() + end.str();
}

}  // namespace testing_support
