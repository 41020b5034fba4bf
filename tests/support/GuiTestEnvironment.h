// The QGuiApplication of a test binary (offscreen unless the environment
// says otherwise) and a recorder of the log lines echoed to the status bar.
#pragma once

#include <string>
#include <vector>

namespace corvane::test {

// Creates the application once; safe to call from every test.
void EnsureGuiApplication();

// Records every echoed log text while it lives.
class EchoRecorder {
 public:
  EchoRecorder();
  ~EchoRecorder();
  const std::vector<std::string>& Texts() const { return texts_; }
  bool Has(const std::string& text) const;
  bool HasPrefix(const std::string& prefix) const;

 private:
  std::vector<std::string> texts_;
};

}  // namespace corvane::test
