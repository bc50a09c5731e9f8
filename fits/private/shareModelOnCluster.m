function evaluate = shareModelOnCluster(session, data, batch)
% Sends each server of SESSION one shard of whole segments, once. EVALUATE(theta) then sends
% only theta to each and joins the shards' per-segment terms in segment order: the columns
% of shareModelTerms over all of DATA, to the bit.
  parts = contiguousParts(double(data.segments(:, 2)), numel(session.index));
  shards = cell(1, numel(parts));
  for j = 1:numel(parts)
    shards{j} = struct('kind', 'shard', 'id', 1, 'model', 'share', ...
                       'data', shard(data, parts{j}, batch));
  end
  clusterExchange(session, shards);
  evaluate = @(theta) gather(session, numel(parts), theta);
end

function [logTerms, terms] = gather(session, count, theta)
  request = struct('kind', 'evaluate', 'ids', 1, 'parameters', struct('theta', theta));
  replies = clusterExchange(session, repmat({request}, 1, count));
  results = cellfun(@(r) r.results{1}, replies(1:count));
  logTerms = [results.logTerms];
  terms = [results.terms];
end

% Segments WHICH with their rows, renumbered from 1 in segment order.
function part = shard(data, which, batch)
  segments = data.segments(which, :);
  counts = double(segments(:, 2));
  first = cumsum([1; counts(1:end - 1)]);
  rows = ones(sum(counts), 1);
  rows(first) = double(segments(:, 1)) - [0; double(segments(1:end - 1, 1)) + counts(1:end - 1) - 1];
  rows = cumsum(rows);
  shift = int32(first) - segments(:, 1);
  part = data;
  part.observations = data.observations(rows, :);
  part.segments = segments;
  part.segments(:, [1 3]) = segments(:, [1 3]) + [shift, shift];
  part.rowshareSegments = data.rowshareSegments(which, :);
  part.rowshareSegments(:, 1) = part.segments(:, 1);
  part.coefficients = data.coefficients(which, :);
  part.shape = data.shape(which, :);
  part.batch = logical(batch);
end
