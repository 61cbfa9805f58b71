// The WAV synthesiser, writer and recording output.
#include "platform/sound/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace platform {

namespace {

// The largest data chunk a RIFF file can describe, less the rest of the header and a pad byte.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - (kWavHeaderBytes - 8) - 1;

void putLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Number of samples from time 0 to `t` at `rate`, rounded.
int64_t samplesAt(Micros t, int rate) { return (t.count() * rate + 500'000) / 1'000'000; }

}  // namespace

std::string wavHeader(int sampleRate, uint32_t dataBytes) {
  std::string h;
  h += "RIFF";
  putLe(h, kWavHeaderBytes - 8 + dataBytes, 4);
  h += "WAVE";
  h += "fmt ";
  putLe(h, 16, 4);          // size of the fmt chunk
  putLe(h, 1, 2);           // PCM
  putLe(h, 1, 2);           // one channel
  putLe(h, sampleRate, 4);  // samples per second
  putLe(h, sampleRate, 4);  // bytes per second (1 byte per sample)
  putLe(h, 1, 2);           // block align
  putLe(h, 8, 2);           // bits per sample
  h += "data";
  putLe(h, dataBytes, 4);
  return h;
}

void SquareWave::append(std::string& out, int hz, int64_t samples) {
  if (samples <= 0) return;
  if (!isAudible(hz) || 2 * hz >= rate_) {
    out.append(size_t(samples), char(kSilence));
    return;
  }
  const double step = double(hz) / rate_;
  out.reserve(out.size() + size_t(samples));
  for (int64_t i = 0; i < samples; ++i) {
    out += char(phase_ < 0.5 ? kSilence + kAmplitude : kSilence - kAmplitude);
    phase_ += step;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

bool WavWriter::open(const std::string& path) {
  close();
  path_ = path;
  file_.open(path, std::ios::binary | std::ios::trunc);
  if (!file_) {
    file_.close();
    return false;
  }
  pos_ = Micros{0};
  samples_ = 0;
  const std::string h = wavHeader(rate_, 0);
  file_.write(h.data(), std::streamsize(h.size()));
  file_.flush();
  if (!file_) file_.close();
  return isOpen();
}

void WavWriter::append(int hz, Micros length) {
  if (!isOpen() || length <= Micros{0}) return;
  pos_ += length;
  const int64_t n = std::min(samplesAt(pos_, rate_), kMaxDataBytes) - samples_;
  if (n <= 0) return;
  std::string pcm;
  wave_.append(pcm, hz, n);
  file_.write(pcm.data(), std::streamsize(pcm.size()));
  samples_ += n;
  fixHeader();
}

void WavWriter::cutTo(Micros at) {
  if (!isOpen() || at >= pos_) return;
  pos_ = std::max(at, Micros{0});
  samples_ = std::min(samplesAt(pos_, rate_), samples_);
  file_.flush();
  std::error_code ec;
  std::filesystem::resize_file(path_, kWavHeaderBytes + uint64_t(samples_), ec);
  if (ec) {
    file_.close();
    return;
  }
  fixHeader();
}

void WavWriter::fixHeader() {
  if (!file_) {
    file_.close();  // a failed write (disk full): stop here
    return;
  }
  const std::string h = wavHeader(rate_, uint32_t(samples_));
  file_.seekp(0);
  file_.write(h.data(), std::streamsize(h.size()));
  file_.seekp(0, std::ios::end);
  file_.flush();
  if (!file_) file_.close();
}

void WavWriter::close() {
  if (!isOpen()) return;
  if (samples_ % 2 == 1) {
    // RIFF chunks are padded to even sizes; the pad byte is counted in the RIFF size only.
    file_.put(char(SquareWave::kSilence));
    std::string riff;
    putLe(riff, kWavHeaderBytes - 8 + uint32_t(samples_) + 1, 4);
    file_.seekp(4);
    file_.write(riff.data(), 4);
  }
  file_.close();
}

WavOutput::WavOutput(const Clock& clock, const std::string& path, int sampleRate)
    : clock_(clock), writer_(sampleRate) {
  writer_.open(path);
}

void WavOutput::toneAt(Micros start, int hz, Micros length) {
  if (!ok() || length <= Micros{0}) return;
  if (!started_) {
    started_ = true;
    end_ = start;
  }
  if (start > end_) {
    writer_.append(0, std::min(start - end_, kMaxGap));
    end_ = start;
  } else if (start < end_) {
    // Overlaps what was written: only the part after it is new.
    if (start + length <= end_) return;
    length -= end_ - start;
  }
  writer_.append(hz, length);
  end_ += length;
}

void WavOutput::cancelFrom(Micros when) {
  if (!ok() || !started_ || when >= end_) return;
  // The audio written ends at end_ on the clock; gaps are only ever shortened before a sound, not inside
  // music.
  writer_.cutTo(writer_.duration() - (end_ - when));
  end_ = when;
}

}  // namespace platform
