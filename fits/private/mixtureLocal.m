function evaluator = mixtureLocal(data)
% The E-steps of a fit in this process over DATA's tokens (mixtureEStep), as an evaluator:
% EVALUATOR.step(state, logWeights, logNormalisers) over every group, with the state the
% memberships table; EVALUATOR.memberships(state); and EVALUATOR.focus(totals, values,
% groups), an evaluator whose E-steps run over the tokens of GROUPS alone and give every
% other group the TOTALS and VALUES (rows of all groups) of the E-step before, which are
% those its unchanged proportions give: each group's sums come from its own tokens, in
% their order, so the bits are the same.
  evaluator = focused(data, [], [], [], []);
end

function evaluator = focused(data, tokens, groups, part, cache)
  evaluator.step = @(state, logWeights, logNormalisers) step(state, logWeights, logNormalisers, data, ...
                                                                 tokens, groups, part, cache);
  evaluator.memberships = @(state) state(:, 3:end);
  evaluator.focus = @(totals, values, groups) focus(data, totals, values, groups);
end

function [state, totals, values] = step(state, logWeights, logNormalisers, data, tokens, groups, part, cache)
  if isempty(part)
    [state, totals, values] = mixtureEStep(state, logWeights, logNormalisers, data);
    return;
  end
  [state(tokens, :), someTotals, someValues] = mixtureEStep(state(tokens, :), logWeights(groups, :), ...
                                                            logNormalisers(groups), part);
  totals = cache.totals;
  values = cache.values;
  totals(groups, :) = someTotals;
  values(groups, :) = someValues;
end

function evaluator = focus(data, totals, values, groups)
  v = size(data.shape, 1);
  number = zeros(v, 1);
  number(groups) = 1:numel(groups);
  tokens = find(number(double(data.tokenKeys(:, 1))) > 0);
  part = data;
  part.tokenKeys = data.tokenKeys(tokens, :);
  part.tokenKeys(:, 1) = int32(number(double(part.tokenKeys(:, 1))));
  part.profileKeys = data.profileKeys(tokens, :);
  part.shape = data.shape(groups, :);
  for k = 2:2:6
    if size(part.likelihoods{k}, 1) == v
      part.likelihoods{k} = part.likelihoods{k}(groups, :);
    end
  end
  evaluator = focused(data, tokens, groups, part, struct('totals', totals, 'values', values));
end
