// The values the file commands keep for the whole run: the recall values and
// the names of the file prompt, the transfer options, and the counters of a
// running text, binary or paced transmission.
//
// Plain data held by the session (core::Session::transfer); the prompt, the
// capture, the transmission and the disk commands read and write it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace core {

// The command that runs the file prompt.
enum class FileCommand { receive, transmit, view, remove };

// What a transmission or a receive carries, as the file prompt's "=" option
// chose it.
enum class TransferKind {
  text,    // no option: a capture, or a plain text transmission
  binary,  // "=B": the file's bytes as they are, up to the file's length
  paced,   // "=P": text line by line, waiting after each line
  xmodem,  // "=X": the XMODEM protocol
};

// The variant edition's capture buffers: received text is gathered here and
// written to the capture file only while the remote is held by XOFF and the
// line is quiet (transfer/capture.cpp).  Empty in the full edition.
struct CaptureBuffers {
  static constexpr size_t kCount = 4;
  static constexpr size_t kSize = 255;
  std::array<std::string, kCount> buffers;
  int index = 1;           // the buffer being filled, 1-4
  bool holding = false;    // the remote was stopped so that the buffers can be written
  bool lineQuiet = false;  // the result of the last quiet-line test

  void reset() {
    for (std::string& b : buffers) b.clear();
    index = 1;
    holding = false;
  }
  bool empty() const { return buffers[0].empty(); }
  // Buffers 1 to index, one after the other.
  std::string text() const {
    std::string out;
    for (int i = 0; i < index && i < static_cast<int>(kCount); ++i) out += buffers[static_cast<size_t>(i)];
    return out;
  }
};

struct TransferState {
  // The file prompt (recall values keep the drive and the "=" option).
  std::string lastReceiveSpec;
  std::string lastTransmitSpec;
  std::string lastViewSpec;
  std::string workingSpec;  // survives from one prompt to the next (delete recalls it)
  std::string captureFileName;
  // Where the capture's text ended when its file was last closed with its
  // Ctrl-Z (the capture reopens its own file there); none after a failed close.
  std::optional<uint64_t> captureTextEnd;
  std::string transmitFileName;
  std::string viewFileName;
  std::string pacingText;      // the prompt text a paced transmission waits for
  double pacingSeconds = 0;    // the pause after each line of a paced transmission
  std::string freeSpaceDrive;  // "B:"
  bool defaultsOffered = false;

  // A running text, binary or paced transmission.
  uint64_t transmitFileLength = 0;  // bytes
  long transmitRecord = 0;          // the record last staged or sent (the first is 1)
  double bytesPerMinute = 0;        // baud x 6, read from the baud text as a number
  bool xoffHold = false;            // the remote sent XOFF and no XON yet
  bool commandPending = false;      // an extended key arrived during a pacing wait
  std::string staged;               // text or binary bytes read, not yet written to the line
  bool lastStaged = false;          // the last record is among them
  std::string progressShown;        // the progress text last formatted (empty: none yet)
  double progressRounded = 0;       // the fraction or minutes shown, in hundredths (paced) or tenths

  // The variant edition's buffered capture.
  CaptureBuffers capture;

  // The running transfers and their row-25 texts.
  TransferKind transmitKind = TransferKind::text;  // set by the file prompt's option
  TransferKind receiveKind = TransferKind::text;   // text (a capture) or xmodem
  // When the last received block ended with NAK (a receiver asking for an
  // upload before the user started it): monotonic microseconds; -1 when the
  // last block ended otherwise.
  long long nakEndedBlockAt = -1;
  // When the last received block was a lone "C" (a receiver asking for a CRC
  // upload before the user started it): monotonic microseconds; -1 otherwise.
  long long crcRequestBlockAt = -1;
  std::string captureStatusText;
  std::string transmitStatusText;
  // Alt-G: the drive and path of the last successful change, with its NUL.
  std::string changedDirectory;
};

}  // namespace core
