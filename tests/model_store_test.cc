// Tests of the model store, without Python. A test is a function, listed in main().

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <caffe2/core/blob_serialization.h>
#include <caffe2/utils/proto_utils.h>

#include "model_store/base64.h"
#include "model_store/descramble.h"
#include "model_store/net_loader.h"
#include "model_store/net_texts.h"

using namespace std::literals;

namespace {

std::atomic<int> initBuilds{0};
std::atomic<int> predictBuilds{0};

void check(bool holds, const std::string& what) {
  if (!holds) {
    throw std::logic_error(what);
  }
}

template <typename Error>
bool loadThrows(const zq::NetTextProvider& provider) {
  try {
    zq::loadNetDef(provider);
  } catch (const Error&) {
    return true;
  }
  return false;
}

// The format once more, bit by bit and with no regard for speed.

constexpr auto kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"sv;

std::string plainEncode(const std::string& bytes) {
  std::string bits;
  char chain = zq::kChainSeed;
  for (const char byte : bytes) {
    chain = static_cast<char>(chain ^ byte);
    bits += std::bitset<8>(chain).to_string();
  }
  std::string text;
  for (std::size_t at = 0; at < bits.size(); at += 6) {
    text += kAlphabet[std::bitset<6>((bits.substr(at, 6) + "0000").substr(0, 6)).to_ulong()];
  }
  return text;
}

std::string plainDecode(const std::string& text) {
  std::string bits;
  for (const char character : text.substr(0, text.find_first_not_of(kAlphabet))) {
    bits += std::bitset<6>(kAlphabet.find(character)).to_string();
  }
  std::string bytes;
  for (std::size_t at = 0; at + 8 <= bits.size(); at += 8) {
    bytes += static_cast<char>(std::bitset<8>(bits, at, 8).to_ulong());
  }
  return bytes;
}

std::string wireBytes(const caffe2::NetDef& net) {
  return caffe2::SerializeAsString_EnforceCheck(net);
}

std::string sampleBytes() {
  const char* const text = R"(
      name: "sample" device_option { device_type: 1 device_id: 3 } external_output: "324"
      op { type: "GivenTensorFill" output: "w"
           arg { name: "shape" ints: [2, 2] } arg { name: "values" floats: [1, -2, 0, 4e9] } }
      op { type: "Mul" input: ["1", "w"] output: "324" device_option { device_type: 5 } })";
  caffe2::NetDef net;
  check(caffe2::TextFormat::ParseFromString(text, &net), "the sample parses");
  // Then fields of a later Caffe2, of each other wire type, with zeros to step over. The first is
  // the longest varint there is.
  return wireBytes(net) + "\xa0\x06\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01" + "\xa0\x06\0"s +
         "\xa1\x06\0\0\0\0\0\0\0\0"s + "\xa5\x06\0\0\0\0"s;
}

void decodingEndsAtTheFirstForeignCharacter() {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Z", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vY", "foo"},
      {"Zg==", "f"},
      {"Zm9vYmE=", "fooba"},
      {"AP/+++8A", "\x00\xff\xfe\xfb\xef\x00"s},
      {"=Zm9v", ""},
      {"Zg==Zm9v", "f"},
      {"Zm9v\nYmFy", "foo"},
      {"Zm9vYmF yZm9v", "fooba"},
      {"Zm9vYm\0FyZm9v"s, "foob"},
      {"Zm9v\xe9Zm9v", "foo"},
      {"Zm9v-_-_", "foo"},
  };
  for (const auto& [text, bytes] : cases) {
    check(zq::base64Decode(text) == bytes, text);
  }
}

void descramblingUndoesTheChainAtEveryLength() {
  std::mt19937 random(1);
  for (std::string bytes; bytes.size() < 200; bytes += static_cast<char>(random())) {
    std::string data = plainDecode(plainEncode(bytes)) + "beyond";
    zq::descramble(data.data(), bytes.size());
    check(data == bytes + "beyond", "length " + std::to_string(bytes.size()));
  }
}

void eachLoadAsksOnceAndLeavesTheTextAlone() {
  const std::string text = plainEncode(sampleBytes());
  int calls = 0;
  for (int loads = 1; loads <= 2; ++loads) {
    const caffe2::NetDef net = zq::loadNetDef([&] {
      ++calls;
      return text.c_str();
    });
    check(wireBytes(net) == sampleBytes(), "the message is the sample");
    check(calls == loads, "the provider is called once");
  }
}

void anEmptyTextIsAnEmptyMessage() {
  check(wireBytes(zq::loadNetDef([] { return ""; })).empty(), "no fields");
}

void aProviderThatFailsEndsTheLoad() {
  check(loadThrows<std::bad_function_call>(nullptr), "an empty provider");
  check(loadThrows<std::bad_alloc>([]() -> const char* { throw std::bad_alloc(); }), "no memory");
}

void bytesThatDoNotParseAreAnError() {
  const std::string sample = sampleBytes();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no message at all", "\xff\xff\xff"},
      {"cut off", sample.substr(0, sample.size() - 1)},
      {"a zero tag between fields", sample + '\0' + sample},
      {"a tag that is zero in its low 32 bits", sample + "\x80\x80\x80\x80\x10\0"s + sample},
      {"an end-of-group tag between fields", sample + '\x0c' + sample},
      {"a zero tag at the end", sample + '\0'},
      {"only zeros", std::string(8, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string text = plainEncode(bytes);
    check(loadThrows<std::runtime_error>([&] { return text.c_str(); }), name);
  }
}

void damagedTextsGiveAMessageOrAnError() {
  constexpr int kRounds = 20000;
  const std::string intact = plainEncode(sampleBytes());
  std::mt19937 random(2);
  int errors = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string text = intact;
    for (auto damages = 1 + random() % 3; damages > 0; --damages) {
      const std::size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text.resize(at + 1);
          break;
        case 1:
          text.insert(at, 1, static_cast<char>(random()));
          break;
        default:
          text[at] = kAlphabet[random() % kAlphabet.size()];
      }
    }
    check(zq::base64Decode(text) == plainDecode(text), "decoding " + text);
    errors += loadThrows<std::runtime_error>([&] { return text.c_str(); }) ? 1 : 0;
  }
  check(errors > 0 && errors < kRounds, "both outcomes occur");
}

void aFailedBuildIsTriedAgain() {
  check(loadThrows<std::bad_alloc>(zq::initNetText), "the first build fails");
  const char* text = zq::initNetText();
  check(text == "init"sv && zq::initNetText() == text, "the second is kept");
  check(initBuilds == 2, "there is no third");
}

void threadsThatAskAtOnceShareOneBuild() {
  auto other = std::async(std::launch::async, zq::predictNetText);
  const char* text = zq::predictNetText();
  check(text == "predict"sv && other.get() == text, "both get the same text");
  check(predictBuilds == 1, "it is built once");
}

}  // namespace

std::string zq::buildInitNetText() {
  if (++initBuilds == 1) {
    throw std::bad_alloc();
  }
  return "init";
}

std::string zq::buildPredictNetText() {
  ++predictBuilds;
  std::this_thread::sleep_for(50ms);  // Long enough for the other thread to arrive.
  return "predict";
}

int main() {
  const std::vector<std::pair<const char*, void (*)()>> tests = {
      {"decoding ends at the first foreign character", decodingEndsAtTheFirstForeignCharacter},
      {"descrambling undoes the chain at every length", descramblingUndoesTheChainAtEveryLength},
      {"each load asks once and leaves the text alone", eachLoadAsksOnceAndLeavesTheTextAlone},
      {"an empty text is an empty message", anEmptyTextIsAnEmptyMessage},
      {"a provider that fails ends the load", aProviderThatFailsEndsTheLoad},
      {"bytes that do not parse are an error", bytesThatDoNotParseAreAnError},
      {"damaged texts give a message or an error", damagedTextsGiveAMessageOrAnError},
      {"a failed build is tried again", aFailedBuildIsTriedAgain},
      {"threads that ask at once share one build", threadsThatAskAtOnceShareOneBuild},
  };
  std::size_t failed = 0;
  for (const auto& [name, test] : tests) {
    try {
      test();
    } catch (const std::exception& error) {
      std::printf("FAILED %s: %s\n", name, error.what());
      ++failed;
    }
  }
  std::printf("%zu passed, %zu failed\n", tests.size() - failed, failed);
  return failed == 0 ? 0 : 1;
}
