function out = reference_rowshare(obs, s, seg, w)
  % Plain evaluation, one scalar operation at a time, for comparison.
  [n, c] = size(obs);
  r = rows(w);
  out = zeros(n, c);
  for k = 1:s
    f = double(seg(k, 1)); cnt = double(seg(k, 2)); only = seg(k, 4) != 0;
    total = 0;
    for i = f:f + cnt - 1
      out(i, [1 2 3 5]) = obs(i, [1 2 3 5]);
      if (only)
        out(i, 4) = obs(i, 4);
        if (! (obs(i, 5) == 1)) continue; end
      end
      wi = w((fix(obs(i, 3)) - 1) * r + fix(obs(i, 1)));
      out(i, 4) = wi;
      total = total + wi;
    end
    for i = f:f + cnt - 1
      if (only && ! (out(i, 5) == 1)) continue; end
      out(i, 4) = out(i, 4) / total;
    end
  end
end
