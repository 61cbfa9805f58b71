// The received-text pipeline (see received_text.h).
#include "terminal/received_text.h"

#include "core/screen.h"
#include "core/session.h"
#include "core/session_log.h"
#include "core/text.h"
#include "editions/edition.h"
#include "emulation/ansi.h"
#include "emulation/bbs_receive.h"
#include "emulation/ibm3101.h"
#include "transfer/capture.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_session.h"

namespace terminal {

using namespace core;

namespace {

// The variant edition's display of a received block: no escape sequences
// and no 3101 mode; every LF goes, every other character is shown as it is
// (the delete character and the bell included) and a BS erases the
// character to its left.
[[maybe_unused]] void showPlainBlock(Session& s, std::string& block) {
  eraseLf(block);
  size_t from = 0;
  for (size_t bs = block.find(BS); bs != std::string::npos; bs = block.find(BS, from)) {
    if (bs > from) showText(s, std::string_view(block).substr(from, bs - from));
    eraseLeft(s);
    from = bs + 1;
  }
  if (from < block.size()) showText(s, std::string_view(block).substr(from));
}

BlockResult processBlockText(Session& s);

// Runs the transfer a ZMODEM header starts; returns what the line brought after it.
std::string runZmodem(Session& s, transfer::zmodem::SessionStart::Kind kind, std::string_view start) {
  if (s.console().col() != 1) newLine(s);
  std::string after = kind == transfer::zmodem::SessionStart::Kind::download
                          ? transfer::zmodemReceive(s, start)
                          : transfer::zmodemSend(s, start);
  if (s.console().col() != 1) newLine(s);
  showLine(s, kProceedText);
  return after;
}

}  // namespace

// Received text with a ZMODEM header (the full edition, auto-start on): the
// text before it is shown as any other, the header and what follows go to
// the transfer, and what comes after the transfer is received text again.
BlockResult processReceivedBlock(Session& s) {
  if constexpr (!editions::kVariant) {
    TerminalState& st = s.state;
    if (s.platform.zmodemAutoStart()) {
      if (auto found = transfer::zmodem::findSessionStart(st.zmodemTail, st.rxBlock)) {
        const std::string start = found->before + st.rxBlock.substr(found->at);
        st.rxBlock.resize(found->at);
        const BlockResult shown = st.rxBlock.empty() ? BlockResult::displayed : processBlockText(s);
        std::string after = runZmodem(s, found->kind, start);
        st.zmodemTail.clear();
        if (after.empty()) return shown;
        st.rxBlock = std::move(after);
        const BlockResult rest = processReceivedBlock(s);
        return shown == BlockResult::handedTo3101 ? shown : rest;
      }
    } else {
      st.zmodemTail.clear();
    }
  }
  return processBlockText(s);
}

namespace {

BlockResult processBlockText(Session& s) {
  TerminalState& st = s.state;
  // The session log has the block as the remote sent it, before any filter.
  if constexpr (!editions::kVariant) logReceived(s, st.rxBlock);
  if (!st.rxBlock.empty()) {
    s.transfer.nakEndedBlockAt = st.rxBlock.back() == NAK ? s.platform.clock().now().count() : -1;
    s.transfer.crcRequestBlockAt = st.rxBlock == "C" ? s.platform.clock().now().count() : -1;
  }
  if (s.applied.stripCount > 0)
    st.rxBlock = applyStripFilter(std::move(st.rxBlock), s.applied.stripPairs, s.applied.stripCount,
                                  s.switches.silentOn);
  if (s.switches.captureOn) transfer::captureBlock(s, st.rxBlock);
  if constexpr (editions::kVariant) {
    showPlainBlock(s, st.rxBlock);
    return BlockResult::displayed;
  }
  if (s.switches.ibm3101On) {
    emulation::ibm3101Receive(s, st.rxBlock);
    return BlockResult::handedTo3101;
  }
  if (s.platform.ansiMode() == platform::AnsiMode::bbs) {
    // The ANSI-BBS screen reads LFs itself; the printer copy gets the block without them, as always.
    emulation::bbsReceive(s, st.rxBlock);
    eraseLf(st.rxBlock);
    return BlockResult::displayed;
  }
  eraseLf(st.rxBlock);

  // Outside an escape sequence, text up to the next character with a rule of
  // its own is shown in one piece; that character goes through the steps.
  const std::string_view block = st.rxBlock;
  size_t i = 0;
  while (i < block.size()) {
    if (!st.escapeCollecting) {
      const size_t j = plainEnd(block, i, s.switches.silentOn);
      if (j > i) {
        showText(s, block.substr(i, j - i));
        i = j;
        continue;
      }
    }
    const char c = block[i++];
    const emulation::ReceivedStep step =
        emulation::receivedCharStep(c, st.escapeCollecting, st.escBuffer, s.switches.silentOn);
    switch (step.kind) {
      case emulation::ReceivedStep::skip:
      case emulation::ReceivedStep::collected:
        break;
      case emulation::ReceivedStep::show:
        showText(s, std::string_view(&c, 1));
        break;
      case emulation::ReceivedStep::eraseLeft:
        eraseLeft(s);
        break;
      case emulation::ReceivedStep::sequence: {
        std::string sequence = st.escBuffer;
        if (emulation::ansiSequence(s, sequence, step.terminator) == emulation::AnsiResult::done) {
          st.escapeCollecting = false;
          st.escBuffer.clear();
        }
        break;
      }
    }
  }
  return BlockResult::displayed;
}

}  // namespace

}  // namespace terminal
