function [f, grad, curv] = mixtureGroupValues(data, logWeights, logNormalisers)
% TEMPORARY stand-in for mixstep's outputs 7-9 while the kernel is extended.
  L = data.likelihoods;
  keys = data.tokenKeys; pk = data.profileKeys;
  n = size(keys, 1); [v, c] = size(logWeights);
  Lt = zeros(n, c);
  for k = 1:c
    if mod(k, 2)
      Lt(:, k) = L{k}(double(pk(:, 3)), 4);
    else
      Lt(:, k) = L{k}(sub2ind(size(L{k}), double(keys(:, 1)), double(keys(:, 2))));
    end
  end
  g = double(keys(:, 1));
  ea = exp(logWeights - logNormalisers);
  s = zeros(n, 1);
  for k = 1:c
    s = s + ea(g, k) .* Lt(:, k);
  end
  f = accumarray(g, log(s), [v, 1]);
  q = Lt ./ s;
  grad = zeros(v, c);
  for k = 1:c
    grad(:, k) = accumarray(g, q(:, k), [v, 1]);
  end
  curv = zeros(v, c * (c + 1) / 2);
  j = 0;
  for l = 1:c
    for k = l:c
      j = j + 1;
      curv(:, j) = accumarray(g, q(:, k) .* q(:, l), [v, 1]);
    end
  end
end
