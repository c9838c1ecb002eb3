/*
 * Checks the base class that ciphers and hashes share: linking coders into a chain, reference
 * counting, and passes that run StartPass, ProcessChunk and FinishPass along that chain. Recorder
 * writes the hooks it receives into a log owned by the test, so order and chunk sizes can be
 * compared as strings. The last tests cover small byte helpers.
 */
#include "engine/crypto/protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/coder_stream.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// Records the hooks it sees; can be told to fail in ProcessChunk.
class Recorder : public TProtection {
 public:
  explicit Recorder(std::vector<std::string>* log, TProtection* next = nullptr, bool fail = false)
      : TProtection(next), log_(log), fail_(fail) {}
  void StartPass(TCoderAction a) override {
    log_->push_back("start" + std::to_string(a));
    TProtection::StartPass(a);
  }
  void FinishPass(TCoderAction a) override {
    TProtection::FinishPass(a);
    log_->push_back("finish" + std::to_string(a));
  }
  // Flipping bit 0x20 swaps the case of ASCII letters and undoes itself when applied twice, so one
  // method serves both directions. A failing recorder throws before logging, which is why its
  // chunk never appears in the log.
  void ProcessChunk(uint8_t* data, int32_t size, TCoderAction a) override {
    if (fail_) throw std::runtime_error("chunk failed");
    log_->push_back("chunk" + std::to_string(size));
    for (int32_t i = 0; i < size; ++i) data[i] ^= 0x20;
    TProtection::ProcessChunk(data, size, a);
  }

 private:
  std::vector<std::string>* log_;
  bool fail_;
};

TEST(ProtectionTest, LinkingBackRaisesAndLeavesTheLinkUnset) {
  std::vector<std::string> log;
  auto a = MakeProtection<Recorder>(&log);
  auto b = MakeProtection<Recorder>(&log);
  a->SetNextCoder(b.get());
  // a already leads to b, so a link back would make a pass run in circles. The check must come
  // before the link is stored, which is why b still has no next coder afterwards.
  EXPECT_EQ(testing::WhatOf<EProtection>([&] { b->SetNextCoder(a.get()); }),
            "Circular Protection detected, Protection Object is invalid.");
  EXPECT_EQ(b->NextCoder(), nullptr);
  EXPECT_THROW(a->SetNextCoder(a.get()), EProtection);
  EXPECT_EQ(a->NextCoder(), b.get());
}

TEST(ProtectionTest, ALinkedCoderLivesUntilItsLastHolderLetsGo) {
  std::vector<std::string> log;
  auto outer = MakeProtection<Recorder>(&log);
  TProtection* inner_raw = nullptr;
  {
    auto inner = MakeProtection<Recorder>(&log);
    inner_raw = inner.get();
    outer->SetNextCoder(inner_raw);
    // The count is 1 after one link, so it counts the links and not the maker's own handle.
    EXPECT_EQ(inner->RefCount(), 1);
  }  // the maker frees it, the link keeps it
  EXPECT_TRUE(IsLiveObject<Recorder>(inner_raw));
  EXPECT_EQ(outer->NextCoder(), inner_raw);
  outer->SetNextCoder(nullptr);
  // The raw pointer now refers to a destroyed object and may serve only as an address.
  // IsLiveObject and TakeReference must answer without reading through it.
  EXPECT_FALSE(IsLiveObject<Recorder>(inner_raw));
  EXPECT_EQ(TakeReference(inner_raw), 0);
  EXPECT_FALSE(IsLiveObject<TProtection>(nullptr));
}

TEST(ProtectionTest, PassesRunHooksAlongTheChainEvenForEmptyOrFailingChunks) {
  std::vector<std::string> log;
  auto last = MakeProtection<Recorder>(&log);
  auto first = MakeProtection<Recorder>(&log, last.get());
  // An empty pass still visits both coders, so a hash or cipher gets its start and finish even
  // when there is no data.
  first->ProcessBuffer(nullptr, 0, caEncrypt);
  EXPECT_EQ(log, (std::vector<std::string>{"start0", "start0", "chunk0", "chunk0", "finish0",
                                           "finish0"}));
  log.clear();
  auto failing = MakeProtection<Recorder>(&log, nullptr, true);
  char data[4] = {};
  // FinishPass must run even though the chunk threw, or the coder would stay in the middle of a
  // pass. The exception still reaches the caller.
  EXPECT_THROW(failing->ProcessBuffer(data, 4, caDigest), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"start3", "finish3"}));
}

TEST(ProtectionTest, StreamPassCodesInChunksAndDigestWritesNothing) {
  std::vector<std::string> log;
  auto coder = MakeProtection<Recorder>(&log);
  MemoryCoderStream stream(std::string(5000, 'a'));
  // With no target the coded bytes go back into the source, and -1 takes the whole stream. 5000
  // bytes arrive as chunks of 4096 and 904.
  coder->ProcessStream(&stream, nullptr, caEncrypt, -1);
  EXPECT_EQ(stream.Bytes(), std::string(5000, 'A'));
  EXPECT_EQ(log, (std::vector<std::string>{"start0", "chunk4096", "chunk904", "finish0"}));
  MemoryCoderStream source(std::string(10, 'b'));
  // Recorder flips the bytes in the buffer it is given, but a digest pass writes nothing back, so
  // the stream keeps its text.
  coder->ProcessStream(&source, nullptr, caDigest, -1);
  EXPECT_EQ(source.Bytes(), std::string(10, 'b'));
  EXPECT_EQ(coder->ProcessString("", caEncrypt, 16), "");
  // The case flip turns "ab" into "AB", whose hex form is 4142. Decryption reads the hex first and
  // then flips the bytes back.
  EXPECT_EQ(coder->ProcessString("ab", caEncrypt, 16), "4142");
  EXPECT_EQ(coder->ProcessString("4142", caDecrypt, 16), "ab");
}

TEST(SupportTest, LcgFill) {
  EXPECT_EQ(LcgFill(1234, nullptr, 5), 1234u);
  uint8_t buffer[3] = {0, 0, 0};
  EXPECT_EQ(LcgFill(1234, buffer, 0), 1234u);
  // By hand: state = (state ^ byte) * 134775813 + 1, byte := top byte of the state.
  uint32_t s = 0;
  uint8_t expected[3];
  for (int i = 0; i < 3; ++i) {
    // The buffer holds zeros, so the XOR adds nothing: the state goes from 0 to 1 and then to
    // 134775814, and the second output byte is 8.
    s = (s ^ 0u) * 134775813u + 1u;
    expected[i] = static_cast<uint8_t>(s >> 24);
  }
  EXPECT_EQ(LcgFill(0, buffer, 3), s);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), std::vector<uint8_t>(expected, expected + 3));
  uint8_t one = 0x7F;
  // A nonzero byte shows that its old value enters the state before being overwritten: 0x100 ^
  // 0x7F is 0x17F, which is then multiplied.
  EXPECT_EQ(LcgFill(0x100, &one, 1), (0x100u ^ 0x7Fu) * 134775813u + 1u);
}

TEST(SupportTest, SwapAndCompare) {
  EXPECT_EQ(SwapBytes32(0x01020304u), 0x04030201u);
  uint8_t a[5] = {1, 2, 3, 4, 5}, b[5] = {1, 2, 3, 4, 6}, c[5];
  EXPECT_NE(CompareBytes(a, b, 5), 0);
  // The arrays differ only in the fifth byte, so a comparison of four must report them equal.
  EXPECT_EQ(CompareBytes(a, b, 4), 0);
  // The result goes into a third array: 5 ^ 6 is 3 in the last byte, and equal bytes give 0.
  XorBlocks(a, b, 5, c);
  EXPECT_EQ(c[4], 3);
  EXPECT_EQ(c[0], 0);
}

}  // namespace
}  // namespace vel
