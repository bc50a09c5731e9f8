function [logTerms, terms] = shareModelTerms(theta, data, batch)
% The share model's terms per segment at THETA = [mu; log sigma2]: LOGTERMS(j)
% is -log share(target) of segment j and TERMS(:, j) its gradient in THETA.
% Columns are independent, so DATA may hold any whole segments with their
% rows (firstRow and targetRow counted within DATA.observations): a shard
% of the segments gives, to the bit, the same columns as the full data.
  sigma2 = exp(theta(2));
  weights = exp(-(data.values - theta(1)) .^ 2 / (2 * sigma2));
  shares = rowshare(data.observations, data.shape, data.rowshareSegments, weights);
  tables = {data.R, data.secondShares, data.values, sigma2, theta(1), weights};
  if batch
    [terms, logTerms] = driftgradbatch(data.shape, shares, data.coefficients, data.segments, tables{:});
  else
    count = size(data.segments, 1);
    terms = zeros(2, count);
    logTerms = zeros(1, count);
    for j = 1:count
      [terms(:, j), logTerms(j)] = driftgrad(1, shares, data.coefficients(j, :), data.segments(j, :), tables{:});
    end
  end
end
