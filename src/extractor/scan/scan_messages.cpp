// The fields of a scan's messages.
#include "extractor/scan/scan_messages.h"

// Fields go into a message with no tag or type, so a reader must take them in the order they were
// put. A number is eight bytes, low byte first: 258 is sent as 2, 1 and six zeros. A number or
// text that does not fit in what is left sets `cut` and drops the rest, so later fields read as 0
// or empty and a caller can test `cut` once, at the end.
void ScanMessage::PutNumber(int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
    }
}

void ScanMessage::PutText(std::string_view text) {
    PutNumber(static_cast<int64_t>(text.size()));
    bytes.append(text);
}

void ScanMessage::PutWorkerEnd(const WorkerEnd& end) {
    PutNumber(end.exitCode);
    PutNumber(end.signal);
    PutNumber(end.peakKiB);
}

uint8_t ScanMessageReader::Byte() {
    if (rest.empty()) {
        cut = true;
        return 0;
    }
    auto value = static_cast<uint8_t>(rest.front());
    rest.remove_prefix(1);
    return value;
}

int64_t ScanMessageReader::Number() {
    if (rest.size() < 8) {
        cut = true;
        rest = {};
        return 0;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= uint64_t{static_cast<unsigned char>(rest[static_cast<size_t>(i)])} << (8 * i);
    }
    rest.remove_prefix(8);
    return static_cast<int64_t>(bits);
}

std::string_view ScanMessageReader::Text() {
    int64_t length = Number();
    if (length < 0 || static_cast<uint64_t>(length) > rest.size()) {
        cut = true;
        rest = {};
        return {};
    }
    // A view into the message's own bytes, valid only while they are.
    std::string_view text = rest.substr(0, static_cast<size_t>(length));
    rest.remove_prefix(static_cast<size_t>(length));
    return text;
}

WorkerEnd ScanMessageReader::ReadWorkerEnd() {
    // Separate statements keep the reads in the order PutWorkerEnd wrote them.
    WorkerEnd end;
    end.exitCode = static_cast<int>(Number());
    end.signal = static_cast<int>(Number());
    end.peakKiB = Number();
    return end;
}
