#pragma once
// Answers every dialog of the dialog service with OK and keeps its text,
// for as long as it lives.

#include <memory>
#include <string>
#include <vector>

namespace data::testing {

class message_recorder {
 public:
  message_recorder();
  ~message_recorder();
  message_recorder(const message_recorder&) = delete;
  message_recorder& operator=(const message_recorder&) = delete;

  const std::vector<std::string>& messages() const;

 private:
  class handler;
  std::unique_ptr<handler> handler_;
};

}  // namespace data::testing
