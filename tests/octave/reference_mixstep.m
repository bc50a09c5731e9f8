function [mem, G, t3, t4, t5, lik, grad, curv] = reference_mixstep(old, groups, keys, L4, L1, E, e, L6, pkeys, ...
                                                                     L2, L3, L5)
  % Plain evaluation, one scalar operation at a time, for comparison. Its
  % outputs 6 to 8 are mixstep's 7 to 9, the group sums.
  n = rows(keys); K = columns(old); C = K - 2;
  V = rows(groups); R = rows(L4); P = rows(L1);
  tables = {L1, L2, L3, L4, L5, L6};
  mem = zeros(n, K); G = zeros(size(groups)); t3 = 0; t4 = 0; t5 = 0;
  lik = zeros(V, 1); grad = zeros(V, C); curv = zeros(V, C * (C + 1) / 2);
  for i = 1:n
    mem(i, 1) = old(i, 1);
    mem(i, 2) = old(i, 2);
    g = double(keys(i, 1)); c = double(keys(i, 2)); z = double(pkeys(i, 3));
    L = zeros(1, C);
    for k = 1:C
      if (mod(k, 2) == 1)
        L(k) = tables{k}(3 * P + z);
      else
        L(k) = tables{k}((c - 1) * R + g);
      end
    end
    S = 0;
    for k = 1:C
      u = exp(E(g, k) - e(g)) * L(k);
      mem(i, k + 2) = u;
      S = S + u;
    end
    for k = 1:C
      mem(i, k + 2) = mem(i, k + 2) / S;
      G(g, k) = G(g, k) + mem(i, k + 2);
      t4 = t4 + real_log(L(k)) * old(i, k + 2);
      t3 = t3 + (E(g, k) - e(g)) * old(i, k + 2);
      t5 = t5 - real_log(old(i, k + 2)) * old(i, k + 2);
    end
    if (C > 0)
      lik(g) = lik(g) + real_log(S);
    end
    pair = 0;
    for l = 1:C
      grad(g, l) = grad(g, l) + L(l) / S;
      for k = l:C
        pair = pair + 1;
        curv(g, pair) = curv(g, pair) + (L(k) / S) * (L(l) / S);
      end
    end
  end
end

function y = real_log(x)
  % The C library's log: NaN below zero, where Octave's would be complex.
  if (x < 0)
    y = NaN;
  else
    y = log(x);
  end
end
