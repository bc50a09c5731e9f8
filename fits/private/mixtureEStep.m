function [memberships, totals, state] = mixtureEStep(memberships, logWeights, logNormalisers, data)
% One E-step (mixstep) over DATA's tokens: MEMBERSHIPS is mixstep's table
% (two carried columns, then one per component), TOTALS the new memberships'
% sums per group. Tokens are independent and each group's totals are added in
% its own tokens' order, so DATA may hold any whole groups. STATE is mixstep's
% three objective terms, each added in token order, or with
% DATA.exactObjective the objective, those terms together, as an exactsum
% state: each token's summands (old membership times log proportion, times
% log likelihood, and minus times its log) summed exactly, so that the states
% of shards added with + are those of the whole, at some three times the
% E-step's cost in one process. DATA.logLikelihoods is then
% mixtureLogLikelihoods(DATA).
  L = data.likelihoods;
  if ~data.exactObjective
    [memberships, totals, t3, t4, t5] = mixstep(memberships, data.shape, data.tokenKeys, L{4}, L{1}, ...
        logWeights, logNormalisers, L{6}, data.profileKeys, L{2}, L{3}, L{5});
    state = [t3, t4, t5];
    return;
  end
  old = memberships(:, 3:end);
  [memberships, totals] = mixstep(memberships, data.shape, data.tokenKeys, L{4}, L{1}, logWeights, ...
      logNormalisers, L{6}, data.profileKeys, L{2}, L{3}, L{5});
  g = double(data.tokenKeys(:, 1));
  a = logWeights(g, 1:columns(old)) - reshape(logNormalisers(g), [], 1);
  [~, state] = exactsum(reshape([old .* a, old .* data.logLikelihoods, -(old .* log(old))], [], 1), []);
end
