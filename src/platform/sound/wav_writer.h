// WAV recording of the speaker: a square-wave synthesiser, a WAV file writer
// (8-bit unsigned mono PCM) and a sound output that lays the program's sounds
// on the clock's time line.
//
// File layout: the 44-byte RIFF/WAVE header ("fmt " chunk of 16 bytes, PCM,
// one channel, 8 bits) followed by one "data" chunk.  The sizes in the header
// are brought up to date after every append, so a file cut short by a crash is
// still a valid WAV; close adds the pad byte of an odd-sized data chunk.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"

namespace platform {

inline constexpr int kWavRateLow = 8000;
inline constexpr int kWavRateHigh = 22050;
inline constexpr uint32_t kWavHeaderBytes = 44;

// The header of a WAV file holding `dataBytes` of 8-bit mono PCM at `sampleRate`.
std::string wavHeader(int sampleRate, uint32_t dataBytes);

// A square-wave synthesiser that keeps its phase across calls, so that
// consecutive tones join without a click.
class SquareWave {
 public:
  static constexpr uint8_t kSilence = 128;  // the zero line of unsigned 8-bit PCM
  static constexpr uint8_t kAmplitude = 48;

  explicit SquareWave(int sampleRate) : rate_(sampleRate) {}
  // Appends `samples` samples of a square wave of `hz`; silence for an
  // inaudible tone or one at or above half the sample rate.
  void append(std::string& out, int hz, int64_t samples);

 private:
  int rate_;
  double phase_ = 0;  // position within the period, 0 to 1
};

// Writes tones and silences one after another into a WAV file.
class WavWriter {
 public:
  explicit WavWriter(int sampleRate = kWavRateHigh) : rate_(sampleRate), wave_(sampleRate) {}
  ~WavWriter() { close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or empties) the file and writes the header of an empty recording; false when it cannot.
  bool open(const std::string& path);
  bool isOpen() const { return file_.is_open(); }
  // Appends a tone of `hz` (silence when it is not audible) lasting `length`.
  void append(int hz, Micros length);
  // Cuts the recording back to its first `at` of audio (music ended early).
  void cutTo(Micros at);
  // Finishes the file.  A write failure on the way (disk full) stops the
  // recording; what was written before stays a valid file.
  void close();

  int sampleRate() const { return rate_; }
  uint32_t dataBytes() const { return uint32_t(samples_); }
  // The length of the audio written so far.
  Micros duration() const { return pos_; }

 private:
  void fixHeader();

  int rate_;
  SquareWave wave_;
  std::string path_;
  std::ofstream file_;
  Micros pos_{0};  // time written; samples are placed by rounding it, so lengths never drift
  int64_t samples_ = 0;
};

// A sound output that records the program's sounds into a WAV file.  The
// file starts with the first sound; the time between two sounds is written
// as silence, but at most `kMaxGap` of it, so that an idle hour does not fill
// the disk.
class WavOutput : public SoundOutput {
 public:
  static constexpr Micros kMaxGap{2'000'000};

  WavOutput(const Clock& clock, const std::string& path, int sampleRate = kWavRateHigh);
  // False when the file could not be created.
  bool ok() const { return writer_.isOpen(); }
  // Finishes the file now (the destructor does it too).
  void close() { writer_.close(); }

  void tone(int hz, Micros length) override { toneAt(clock_.now(), hz, length); }
  void toneAt(Micros start, int hz, Micros length) override;
  // Music written ahead of the clock and then cut short is taken out again.
  void cancelFrom(Micros when) override;

 private:
  const Clock& clock_;
  WavWriter writer_;
  bool started_ = false;
  Micros end_{0};  // clock time at which the audio written so far ends
};

}  // namespace platform
