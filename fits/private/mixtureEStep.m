function [memberships, totals, terms] = mixtureEStep(memberships, logWeights, logNormalisers, data)
% One E-step (mixstep) over DATA's tokens: MEMBERSHIPS is mixstep's table
% (two carried columns, then one per component), TOTALS the new memberships'
% sums per group and TERMS mixstep's three objective terms, each added in
% token order. Tokens are independent and each group's totals are added in
% its own tokens' order, so DATA may hold any whole groups.
  L = data.likelihoods;
  [memberships, totals, logProportionTerm, logLikelihoodTerm, entropyTerm] = mixstep(memberships, ...
      data.shape, data.tokenKeys, L{4}, L{1}, logWeights, logNormalisers, L{6}, data.profileKeys, ...
      L{2}, L{3}, L{5});
  terms = [logProportionTerm, logLikelihoodTerm, entropyTerm];
end
