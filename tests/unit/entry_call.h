// Calls of a built entry point through the stand-in host, for the entry tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin.h"

inline standin::Module& standinModule(const std::string& kernel) {
    // Opened once per kernel and kept for the whole test run.
    static std::map<std::string, std::unique_ptr<standin::Module>> modules;
    auto& module = modules[kernel];
    if (!module) module = std::make_unique<standin::Module>(std::string(STANDIN_MODULE_DIR) + "/" + kernel + ".so");
    return *module;
}

// An argument list that owns its arrays; tests replace single inputs.
struct Arguments {
    std::vector<standin::Array> inputs;

    std::vector<const mxArray*> pointers() const {
        std::vector<const mxArray*> list;
        for (const auto& input : inputs) list.push_back(input.get());
        return list;
    }
    void replace(int input, standin::Array array) { inputs.at(input - 1) = std::move(array); }
};

inline std::vector<standin::Array> callEntry(const std::string& kernel, int nlhs, const Arguments& args) {
    return standin::call(standinModule(kernel).entry(), nlhs, args.pointers());
}

// The identifier of the host error a call raised, or "" when it returned.
inline std::string errorOf(const std::string& kernel, int nlhs, const Arguments& args, std::string* message = nullptr) {
    try {
        callEntry(kernel, nlhs, args);
    } catch (const standin::HostError& error) {
        if (message) *message = error.what();
        return error.id;
    }
    return "";
}

// A valid call broken by one change, and the error identifier it must raise.
struct BadCall {
    const char* what;
    std::function<void(Arguments&)> breakIt;
    int nlhs;
    const char* id;
};

// Each bad call, made from a fresh valid one, raises its error; none leaves an array behind.
inline void expectErrors(const std::string& kernel, Arguments (*validCall)(), const std::vector<BadCall>& cases) {
    const std::size_t before = standin::liveArrays();
    for (const BadCall& c : cases) {
        Arguments args = validCall();
        c.breakIt(args);
        EXPECT_EQ(errorOf(kernel, c.nlhs, args), c.id) << c.what;
    }
    EXPECT_EQ(standin::liveArrays(), before);
}
