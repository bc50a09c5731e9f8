function [memberships, totals, state] = mixtureEStep(memberships, logWeights, logNormalisers, data)
% One E-step (mixstep) over DATA's tokens: MEMBERSHIPS is mixstep's table
% (two carried columns, then one per component), TOTALS the new memberships'
% sums per group. Tokens are independent and each group's totals are added in
% its own tokens' order, so DATA may hold any whole groups. STATE is mixstep's
% three objective terms, each added in token order, or with
% DATA.exactObjective the objective, those terms' summands summed exactly, as
% mixstep's exactsum state (its 6th output): the states of shards added with +
% are those of the whole.
  L = data.likelihoods;
  args = {memberships, data.shape, data.tokenKeys, L{4}, L{1}, logWeights, logNormalisers, L{6}, ...
          data.profileKeys, L{2}, L{3}, L{5}};
  if data.exactObjective
    [memberships, totals, ~, ~, ~, state] = mixstep(args{:});
  else
    [memberships, totals, t3, t4, t5] = mixstep(args{:});
    state = [t3, t4, t5];
  end
end
