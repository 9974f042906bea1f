#pragma once
// What the bytes a block request got back say about the line: one class for every exchange,
// shared by Read Data, the bus scan, the camera list, the command line and Check Bus, so that
// all of them name a failure the same way and with the same likely causes.
//
// An adapter that echoes puts the request itself in front of the answer; a leading copy of
// the request just sent is dropped before anything else is judged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/LineErrors.h"

enum class ReplyClass : std::uint8_t {
  Complete,       // A1 ... with the end mark at the block's place: taken
  EchoThenReply,  // our request came back first, then a whole answer: taken
  NoReply,        // not a byte
  EchoOnly,       // only the request came back
  CutShort,       // starts as an answer but stops before the end mark's place
  Garbled,        // no A1 first, no end mark where it belongs, or line errors
  Overlapping,    // more than one answer's bytes, spoilt in the middle
  Late,           // a whole answer, but only after the wait
  Flood,          // more bytes than the gather keeps: something talks without end
};

struct Heard {
  std::vector<std::uint8_t> Request;    // the packet just sent
  std::vector<std::uint8_t> Received;   // what came back within the wait
  std::vector<std::uint8_t> AfterWait;  // what came back after it (empty when nobody listened on)
  std::size_t ReplyLength = 31;         // a whole answer: the end mark at ReplyLength - 1
  LineErrorCounts Errors;
  std::size_t Dropped = 0;              // bytes past what the gather keeps, read and thrown away
  // Every byte that came, kept or not.
  std::size_t Came() const { return Received.size() + AfterWait.size() + Dropped; }
};

struct Judgement {
  ReplyClass Class = ReplyClass::NoReply;
  bool Echoed = false;                // Received began with the request, which was dropped
  std::vector<std::uint8_t> Reply;    // Received without the echo
  bool Taken() const { return Class == ReplyClass::Complete || Class == ReplyClass::EchoThenReply; }
};

// The request's own bytes at the front of `received`; false when they are not all there.
bool StartsWithEcho(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& request);
// Whether `bytes` hold a whole answer of `length` bytes at their front.
bool IsWholeAnswer(const std::vector<std::uint8_t>& bytes, std::size_t length);
// `received` without a leading echo of `request` (and the late echoes of earlier packets in
// front of it), unless the bytes as they are make a whole answer and the shortened ones do not.
std::vector<std::uint8_t> WithoutEcho(const std::vector<std::uint8_t>& received,
                                      const std::vector<std::uint8_t>& request, std::size_t length);

Judgement Classify(const Heard& exchange);

// "no reply", "only our own echo", "echo then reply", "cut short", "garbled",
// "two answers overlapping", "late", "flood", "complete": for results, lists and JSON.
const char* ClassName(ReplyClass c);
// What happened, in a sentence ("Only the request came back: the adapter echoes what it sends
// and no camera answered."), naming the counts where they help.
std::string ClassSentence(const Judgement& judgement, const Heard& exchange);
// What to check, in plain words ("Check the camera's address and speed.").
std::string LikelyCauses(ReplyClass c);

// A garbled answer whose start is missing (no start byte, the end mark last, shorter than a
// whole one, no echo in front): what an adapter leaves that switches direction by itself and
// takes the line back too late. Check Bus's verdict rests on the same test.
bool StartLost(const Judgement& judgement, std::size_t replyLength);
// What to check for this answer: LikelyCauses, except that a lost start is put down to the
// adapter, not to the speed, the wires or noise.
std::string LikelyCausesOf(const Judgement& judgement, const Heard& exchange);
