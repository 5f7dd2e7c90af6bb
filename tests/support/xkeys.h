// Keys pressed on an X display through its test extension from within the test: the server
// sends the program the same key events a tool run for each key would, without a process started
// per key.
#pragma once
#include <memory>
#include <string>

namespace testenv {

class TxKeys {
 public:
  explicit TxKeys(const std::string& display);
  ~TxKeys();
  TxKeys(const TxKeys&) = delete;
  TxKeys& operator=(const TxKeys&) = delete;
  // False when the display or the extension's library cannot be had.
  [[nodiscard]] bool open() const;
  // Presses and releases the key of a keysym's name ("Tab"), the server having taken both when
  // it returns; false when the name or its key is unknown or nothing is open.
  bool tap(const char* keysym);

 private:
  struct Tlib;
  std::unique_ptr<Tlib> f;
};

}  // namespace testenv
