// A FIFO fed from a thread, for running a program on an archive given as a pipe.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

// Writes `bytes` into the FIFO `path` from a thread: the open waits for the reader, and a
// reader that stops early ends the write.
class FifoWriter {
public:
    FifoWriter(const std::string& path, std::string bytes)
        : thread_([path, bytes = std::move(bytes)] {
              int fd = open(path.c_str(), O_WRONLY);
              if (fd < 0) {
                  return;
              }
              size_t sent = 0;
              while (sent < bytes.size()) {
                  ssize_t put = write(fd, bytes.data() + sent, bytes.size() - sent);
                  if (put <= 0) {
                      break;
                  }
                  sent += static_cast<size_t>(put);
              }
              close(fd);
          }) {}
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::thread thread_;
};
