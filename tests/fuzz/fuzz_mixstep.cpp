// mixstep(twelve inputs) -> N x K, V x W, three 1 x 1 terms, the 73 x 1 objective state, and the
// group sums V x 1, V x C and V x C(C + 1)/2
#include <algorithm>
#include <cmath>

#include "frame/exact_sum.h"
#include "fuzz_call.h"

namespace {

enum { N, K, V, W, R, PairCols, P, ProfileCols, LogWeightCols, Normalisers, TokenKeyCols, ProfileKeyCols };

struct Token {
    int group, colKey, profileKey;
    std::vector<double> old;  // K entries
};

// Token i's likelihood of component k is likelihoods[k - 1][i], placed where
// its keys read it (the last token wins where keys repeat): pair tables have
// v rows and as many columns as the largest colKey, profile tables as many
// rows as the largest profileKey; every other likelihood is 1. E, e are zero.
fuzz::Seed memberships(const char* name, int nlhs, int k, int v, const std::vector<Token>& tokens,
                       const std::vector<std::vector<double>>& likelihoods) {
    const int n = int(tokens.size());
    int pairCols = 1, profileRows = 1;
    for (const Token& token : tokens) {
        pairCols = std::max(pairCols, token.colKey);
        profileRows = std::max(profileRows, token.profileKey);
    }
    std::vector<double> old(std::size_t(n * k)), keys(std::size_t(n * 2)), profileKeys(std::size_t(n * 3));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) old[std::size_t(j * n + i)] = tokens[i].old[std::size_t(j)];
        keys[std::size_t(i)] = tokens[i].group;
        keys[std::size_t(n + i)] = tokens[i].colKey;
        profileKeys[std::size_t(2 * n + i)] = tokens[i].profileKey;
    }
    auto pair = [&](int component) {
        std::vector<double> table(std::size_t(v * pairCols), 1.0);
        for (int i = 0; i < n; ++i) {
            const Token& token = tokens[std::size_t(i)];
            table[std::size_t((token.colKey - 1) * v + token.group - 1)] = likelihoods[component - 1][i];
        }
        return table;
    };
    auto profile = [&](int component) {
        std::vector<double> table(std::size_t(profileRows * 4), 1.0);
        for (int i = 0; i < n; ++i) {
            const int row = tokens[std::size_t(i)].profileKey;
            table[std::size_t(3 * profileRows + row - 1)] = likelihoods[component - 1][i];
        }
        return table;
    };
    const int c = k - 2 > 0 ? k - 2 : 0;
    return {name,
            nlhs,
            {n, k, v, c, v, pairCols, profileRows, 4, c, v, 2, 3},
            {old, std::vector<double>(std::size_t(v * c), 7.0), keys, pair(4), profile(1),
             std::vector<double>(std::size_t(v * c), 0.0), std::vector<double>(std::size_t(v), 0.0), pair(6),
             profileKeys, pair(2), profile(3), profile(5)}};
}

// n tokens over v groups, 3 pair columns and 4 profile rows, K = 8.
fuzz::Seed manyTokens(const char* name, int n, int v) {
    std::vector<Token> tokens;
    std::vector<std::vector<double>> likelihoods(6);
    for (int i = 1; i <= n; ++i) {
        tokens.push_back({1 + i % v, 1 + i % 3, 1 + i % 4, {0, 0, 0.1, 0.2, 0.1, 0.2, 0.2, 0.2}});
        for (int k = 0; k < 6; ++k) likelihoods[std::size_t(k)].push_back(0.5 + (i * (k + 1)) % 7);
    }
    return memberships(name, 9, 8, v, tokens, likelihoods);
}

}  // namespace

const fuzz::Kernel& fuzz::kernel() {
    static const Kernel mixstep{"mixstep",
                                // Up to 80 tokens: more than one block of the update, and its lookahead
                                // also where there are too few tokens per group for a table of them.
                                {80, 9, 12, 8, 12, 5, 5, 6, 8, 13, 4, 4},
                                {{mxDOUBLE_CLASS, size(N), size(K)},
                                 {mxDOUBLE_CLASS, size(V), size(W)},
                                 {mxINT32_CLASS, size(N), size(TokenKeyCols)},
                                 {mxDOUBLE_CLASS, size(R), size(PairCols)},
                                 {mxDOUBLE_CLASS, size(P), size(ProfileCols)},
                                 {mxDOUBLE_CLASS, size(V), size(LogWeightCols)},
                                 {mxDOUBLE_CLASS, size(Normalisers), fixed(1)},
                                 {mxDOUBLE_CLASS, size(R), size(PairCols)},
                                 {mxINT32_CLASS, size(N), size(ProfileKeyCols)},
                                 {mxDOUBLE_CLASS, size(R), size(PairCols)},
                                 {mxDOUBLE_CLASS, size(P), size(ProfileCols)},
                                 {mxDOUBLE_CLASS, size(P), size(ProfileCols)}},
                                9,
                                [](const std::vector<const mxArray*>& in) {
                                    const std::size_t v = mxGetM(in[1]), c = mxGetN(in[0]) - 2;
                                    return std::vector<Shape>{{mxGetM(in[2]), mxGetN(in[0])},
                                                              {v, mxGetN(in[1])},
                                                              {1, 1},
                                                              {1, 1},
                                                              {1, 1},
                                                              {frame::ExactSum::stateSize, 1},
                                                              {v, 1},
                                                              {v, c},
                                                              {v, c * (c + 1) / 2}};
                                },
                                {"nrhs", "nlhs", "badClass", "badShape", "tooLarge", "badKey", "outOfMemory"}};
    return mixstep;
}

std::vector<fuzz::Seed> fuzz::seeds() {
    return {
        manyTokens("blocks", 70, 2),
        manyTokens("few_per_group", 9, 5),
        // The worked case: memberships 0.25 and 0.75 from likelihoods 1 and 3.
        memberships("worked", 6, 4, 1, {{1, 1, 1, {9, 8, 0.5, 0.5}}}, {{1}, {3}, {1}, {1}, {1}, {1}}),
        memberships("no_tokens", 9, 4, 2, {}, {{}, {}, {}, {}, {}, {}}),
        memberships("carried_only", 9, 2, 1, {{1, 1, 1, {9, 8}}}, {{1}, {1}, {1}, {1}, {1}, {1}}),
        // Group sums alone of the optional outputs: log S only, then with the quotients.
        memberships("group_log_likelihood", 7, 5, 2,
                    {{2, 1, 1, {1, 2, 0.2, 0.3, 0.5}}, {1, 2, 2, {3, 4, 0.6, 0.3, 0.1}}},
                    {{1, 2}, {3, 1}, {0.5, 4}, {9, 9}, {9, 9}, {9, 9}}),
        memberships("group_gradient", 8, 4, 2, {{1, 1, 1, {0, 0, 0.5, 0.5}}, {2, 1, 1, {0, 0, 0.5, 0.5}}},
                    {{1, 2}, {3, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
        memberships("three_components", 1, 5, 2, {{2, 1, 1, {1, 2, 0.2, 0.3, 0.5}}, {2, 2, 2, {3, 4, 0.6, 0.3, 0.1}}},
                    {{1, 2}, {3, 1}, {0.5, 4}, {9, 9}, {9, 9}, {9, 9}}),
        memberships("six_components", 0, 8, 3,
                    {{1, 1, 1, {0, 0, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2}},
                     {3, 2, 2, {0, 0, 0.3, 0.1, 0.1, 0.1, 0.2, 0.2}},
                     {1, 3, 3, {0, 0, 0, 0.5, 0.5, 0, 0, 0}}},
                    {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 1, 1}, {0.5, 0.25, 2}, {4, 0, 1}}),
        memberships("zero_likelihoods", 9, 4, 1, {{1, 1, 1, {0, 0, 0, 1}}}, {{0}, {0}, {1}, {1}, {1}, {1}}),
        memberships("negative_old", 5, 3, 1, {{1, 1, 1, {0, 0, -1}}}, {{2}, {1}, {1}, {1}, {1}, {1}}),
    };
}
