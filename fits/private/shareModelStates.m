function states = shareModelStates(theta, data, batch)
% The share model's objective and gradient at THETA over DATA's segments as exactsum's
% states, 73 x 3: the sum of logTerms, then of the gradient in mu and in log sigma2. The
% states of shards of the segments, added with +, are exactly those of all of DATA, so that
% the rounded sums do not depend on the split.
  [logTerms, terms] = shareModelTerms(theta, data, batch);
  [~, states] = exactsum([logTerms(:), terms'], []);
end
