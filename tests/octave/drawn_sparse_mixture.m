function [keys, L, Lt] = drawn_sparse_mixture(v, lo, hi, overlap, seed)
% V groups of LO to HI tokens from six components over 200 types, each component's types
% its own thirty mixed with OVERLAP of a common spread, and about a third of the true
% proportions 0; likelihood tables in component order, and every token's likelihoods LT.
  rand('state', seed);
  counts = round(lo + (hi - lo) * rand(v, 1));
  truth = -log(rand(v, 6)) .* (rand(v, 6) > 0.3);
  truth(sum(truth, 2) == 0, 1) = 1;
  truth = truth ./ sum(truth, 2);
  own = zeros(200, 6);
  for k = 1:6
    own(20 * k - 19:20 * k + 10, k) = rand(30, 1);
  end
  theta = (1 - overlap) * own ./ sum(own) + overlap * rand(200, 1) .* (0.5 + rand(200, 6));
  theta = theta ./ sum(theta);
  group = repelem((1:v)', counts);
  component = min(1 + sum(rand(numel(group), 1) > cumsum(truth(group, :), 2), 2), 6);
  type = zeros(numel(group), 1);
  for k = 1:6
    mine = component == k;
    [~, type(mine)] = histc(rand(nnz(mine), 1), [0; cumsum(theta(:, k))]);
  end
  type = max(1, min(type, 200));
  keys = int32([group, type, type]);
  L = cell(1, 6);
  for k = 1:6
    if mod(k, 2)
      L{k} = [zeros(200, 3), theta(:, k)];
    else
      L{k} = repmat(theta(:, k)', v, 1);
    end
  end
  Lt = theta(type, :);
end
