#pragma once
// Marks a long step (a transfer, a batch over many cameras) as running for as long as it is in
// scope, exceptions included, so a second one asked for meanwhile is refused.

class RunningFlag {
public:
  explicit RunningFlag(bool& flag) : Flag(flag) { Flag = true; }
  ~RunningFlag() { Flag = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

private:
  bool& Flag;
};
