function [memberships, totals, values] = mixtureEStep(memberships, logWeights, logNormalisers, data)
% One E-step (mixstep) over DATA's tokens: MEMBERSHIPS is mixstep's table
% (two carried columns, then one per component), TOTALS the new memberships'
% sums per group, and VALUES each group's log-likelihood, gradient and
% curvature at the step's proportions, side by side (V x 1 + C + C(C+1)/2).
% Tokens are independent and each group's sums are added in its own tokens'
% order, so DATA may hold any whole groups.
  L = data.likelihoods;
  args = {memberships, data.shape, data.tokenKeys, L{4}, L{1}, logWeights, logNormalisers, L{6}, ...
          data.profileKeys, L{2}, L{3}, L{5}};
  [memberships, totals, ~, ~, ~, ~, f, gradient, curvature] = mixstep(args{:});
  values = [f, gradient, curvature];
end
