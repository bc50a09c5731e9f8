function evaluate = shareModelOnCluster(live, data, batch)
% Sends each server of the session that LIVE holds (clusterStart) one shard of whole
% segments, once. EVALUATE(theta) then sends only theta to each, which returns its shard's
% exact sums as exactsum's states (73 x 3, whatever the shard's size), and adds them:
% exactly shareModelStates over all of DATA. A server lost during an evaluation of a fit
% given host names: the evaluation is made again on a new session of the servers left,
% with the segments split among them from this copy, to the same bits.
  sendShards(live('session'), data, batch);
  % exactsum's states of three sums (one term's, for their size).
  [~, one] = exactsum(zeros(1, 3), []);
  evaluate = @(theta) gather(live, data, batch, theta, size(one));
end

function sendShards(session, data, batch)
  parts = contiguousParts(double(data.segments(:, 2)), numel(session.index));
  shards = cell(1, numel(parts));
  for j = 1:numel(parts)
    shards{j} = struct('kind', 'shard', 'model', 'share', ...
                       'data', shard(data, parts{j}, batch));
  end
  clusterExchange(session, shards);
end

function states = gather(live, data, batch, theta, stateSize)
  while true
    session = live('session');
    requests = cell(1, numel(session.index));
    requests(:) = {theta};
    lengths = zeros(1, numel(requests)) + prod(stateSize);
    try
      replies = clusterExchange(session, requests, lengths);
      break;
    catch err
      live('session') = clusterRecover(session, err);
      sendShards(live('session'), data, batch);
    end
  end
  % Integers below 2^53: their sum is exact in any order.
  states = 0;
  for j = 1:numel(replies)
    states = states + reshape(replies{j}, stateSize);
  end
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
