function message = clusterReceive(conn, firstTimeout, timeout)
% Receives a message that clusterSend sent over CONN: waits up to FIRSTTIMEOUT seconds for
% it to begin (negative: as long as it takes; empty: it has begun), then up to TIMEOUT for
% each of its slices.
  if ~isempty(firstTimeout)
    clusterAwait(conn, firstTimeout);
  end
  packet = precv(conn);
  if isnumeric(packet) || islogical(packet) || ischar(packet)
    message = packet;
    return;
  end
  if ~iscell(packet) || ~any(numel(packet) == [1 2]) || (numel(packet) == 2 && ~isstruct(packet{2}))
    error('cluster:badMessage', 'a message not of this package');
  end
  message = packet{1};
  sliced = [];
  if numel(packet) == 2
    sliced = packet{2};
  end
  for j = 1:numel(sliced)
    entry = sliced(j);
    if ~any(strcmp(entry.class, {'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', ...
                                 'uint32', 'int64', 'uint64', 'logical'}))
      error('cluster:badMessage', 'a message with an array of class %s', entry.class);
    end
    a = repmat(feval(entry.class, 0), entry.size);
    step = clusterSliceElements(a);
    for first = 1:step:numel(a)
      psend(true, conn);
      clusterAwait(conn, timeout);
      a(first:min(first + step - 1, numel(a))) = precv(conn);
    end
    message = setPath(message, entry.path, a);
  end
end

function s = setPath(s, path, value)
  if isempty(path)
    s = value;
  elseif ischar(path{1})
    s.(path{1}) = setPath(s.(path{1}), path(2:end), value);
  else
    s{path{1}} = setPath(s{path{1}}, path(2:end), value);
  end
end
