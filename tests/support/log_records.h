// The shape of a log record, for tests that read logs.
#ifndef QUORVEL_TESTS_LOG_RECORDS_H
#define QUORVEL_TESTS_LOG_RECORDS_H

#include <string>

// The part of a log record after its time stamp
// ("2024-05-01T12:34:56.789Z "), or "" when the record does not start with
// one. (Hand-written: std::regex draws a false "may be used uninitialized"
// from GCC 12 at -O2 with the sanitizers.)
inline std::string afterTimeStamp(const std::string& record) {
  const char shape[] = "0000-00-00T00:00:00.000Z ";  // 0 stands for a digit
  const size_t length = sizeof shape - 1;
  if (record.size() < length) return "";
  for (size_t i = 0; i < length; ++i) {
    const bool digit = record[i] >= '0' && record[i] <= '9';
    if (shape[i] == '0' ? !digit : record[i] != shape[i]) return "";
  }
  return record.substr(length);
}

#endif  // QUORVEL_TESTS_LOG_RECORDS_H
